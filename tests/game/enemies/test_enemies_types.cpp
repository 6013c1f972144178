// The foes' and props' node kinds, each registered under the four letters its files name it by and below its parent,
// so that a level naming it makes it.
#include <gtest/gtest.h>

#include <memory>

#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeController.h"
#include "game/enemies/VnKrovalNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/VnMetraslaveNodes.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/enemies/props/VnPropVineNodes.h"
#include "game/enemies/props/VnPropVisEyeNodes.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestGuardRoom.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestStateNames.h"

// Checks the foes' and props' classes by what they report and make, without asking for a frame of
// the game. Tables pair each class with its expected record, name or instance kind, and a loop or
// a shared helper walks the rows; the last test follows one setter down to the controller's field.
// The tests that read type records or make instances first build a guard room and keep it for
// their whole length, while the state names are read without one. The tables are written by hand,
// so a new kind is covered only once it has its own row.
TEST(EnemiesTypes, EachKindIsRegisteredUnderItsIdBelowItsParent)
{
    // Built before the table although nothing below names it: the rows copy the ms_pTypeRecord
    // pointers as they are initialised, so whatever the room's construction does to them has to be
    // done by then.
    VnTestGuardRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    // Each row gives a record, its id and its parent's record. Where a kind has a definition and a
    // scene class, their ids differ only in the last letter, as in MTMD and MTMS. The parent is
    // the nearest one: the shark's definition stands below VnDefPropNode, not VnDefNode.
    const VnTestKindRow cases[] = {
        {VnDefActorLookHeresAnAnimStreamForYou::ms_pTypeRecord, "DHAF", VnDefNode::ms_pTypeRecord},
        {Corvane_DefMetramatActorNode::ms_pTypeRecord, "MTMD", VnDefActorNode::ms_pTypeRecord},
        {Corvane_SgMetramatActorNode::ms_pTypeRecord, "MTMS", VnSgActorNode::ms_pTypeRecord},
        {Corvane_DefMetramanActorNode::ms_pTypeRecord, "MTND", VnDefActorNode::ms_pTypeRecord},
        {Corvane_SgMetramanActorNode::ms_pTypeRecord, "MTNS", VnSgActorNode::ms_pTypeRecord},
        {Corvane_DefMetraslaveActorNode::ms_pTypeRecord, "MTSD", VnDefActorNode::ms_pTypeRecord},
        {Corvane_SgMetraslaveActorNode::ms_pTypeRecord, "MTSS", VnSgActorNode::ms_pTypeRecord},
        {Corvane_DefKrovalActorNode::ms_pTypeRecord, "KRVD", VnDefActorNode::ms_pTypeRecord},
        {Corvane_SgKrovalActorNode::ms_pTypeRecord, "KRVS", VnSgActorNode::ms_pTypeRecord},
        {VnDefPropNode::ms_pTypeRecord, "VPRD", VnDefNode::ms_pTypeRecord},
        {VnSgPropNode::ms_pTypeRecord, "VPRS", VnSgNode::ms_pTypeRecord},
        {VnDefPropSharkNode::ms_pTypeRecord, "VP2D", VnDefPropNode::ms_pTypeRecord},
        {VnSgPropSharkNode::ms_pTypeRecord, "VP2S", VnSgPropNode::ms_pTypeRecord},
        {VnDefPropVineNode::ms_pTypeRecord, "VP1D", VnDefPropNode::ms_pTypeRecord},
        {VnSgPropVineNode::ms_pTypeRecord, "VP1S", VnSgPropNode::ms_pTypeRecord},
        {VnDefPropVisEyeNode::ms_pTypeRecord, "VP0D", VnDefPropNode::ms_pTypeRecord},
        {VnSgPropVisEyeNode::ms_pTypeRecord, "VP0S", VnSgPropNode::ms_pTypeRecord},
    };
    // A fatal failure inside a helper returns only from the helper; this macro makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(VnTestExpectKinds(cases));
}

// The foes' states are named like the actor's for the same id; the shared patrol base names its kinds' patrols.
TEST(EnemiesTypes, EachFoeStateIsNamedByItsFamilyAndId)
{
    // The array owns the states, which are put on no machine and given no actor. The expected name
    // follows the id and not the class: MetramatActorAction_CUSTOM_ON_RAIL has to answer
    // "CUSTOM_2", and the two PATROL classes share one name.
    const VnTestStateName aStates[] = {
        {std::make_unique<KrovalActorBehaviour_PATROL>(), "VnActorBehaviour::PATROL"},
        {std::make_unique<MetraslaveActorBehaviour_PATROL>(), "VnActorBehaviour::PATROL"},
        {std::make_unique<KrovalActorBehaviour_PURSUE>(), "VnActorBehaviour::PURSUE"},
        {std::make_unique<KrovalActorBehaviour_ATTACK>(), "VnActorBehaviour::ATTACK"},
        {std::make_unique<MetraslaveActorBehaviour_FOLLOW>(), "VnActorBehaviour::FOLLOW"},
        {std::make_unique<MetramatActorBehaviour_WAIT>(), "VnActorBehaviour::WAIT"},
        {std::make_unique<FoeActorBehaviour_DEFAULT>(), "VnActorBehaviour::DEFAULT"},
        {std::make_unique<MetraslaveActorAction_CUSTOM>(), "VnActorAction::CUSTOM_0"},
        {std::make_unique<MetramatActorAction_CUSTOM_ON_RAIL>(), "VnActorAction::CUSTOM_2"},
    };
    VnTestExpectStateNames(aStates);
}

// Each foe definition makes an instance of its own kind, not of another kind's or the plain actor's.
TEST(EnemiesTypes, EachFoeDefinitionMakesAnInstanceOfItsOwnKind)
{
    VnTestGuardRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    const struct
    {
        // Holds the newly made definition for as long as the table lives, so the loop can use it
        // with no other owner.
        VnTNodeRef<VnDefActorNode> def;
        VnTypeRecord* pKind;
    } cases[] = {
        {VnTNodeRef<VnDefActorNode>(new Corvane_DefMetramatActorNode()), Corvane_SgMetramatActorNode::ms_pTypeRecord},
        {VnTNodeRef<VnDefActorNode>(new Corvane_DefMetramanActorNode()), Corvane_SgMetramanActorNode::ms_pTypeRecord},
        {VnTNodeRef<VnDefActorNode>(new Corvane_DefMetraslaveActorNode()),
         Corvane_SgMetraslaveActorNode::ms_pTypeRecord},
        {VnTNodeRef<VnDefActorNode>(new Corvane_DefKrovalActorNode()), Corvane_SgKrovalActorNode::ms_pTypeRecord},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each instance is let go before the next definition makes
        // its own.
        VnTNodeRef<VnSgNode> out;
        ASSERT_EQ(1, c.def->CreateInstance(out, 0, "Foe", nullptr, 0));
        // Stops the test before the line below reads through an empty reference.
        ASSERT_TRUE(out);
        // Compares the record itself, not descent from it: an instance reporting the plain actor's
        // record would fail, though every foe kind here is below it. On failure the message names
        // the kind that was made.
        EXPECT_EQ(c.pKind, out->GetClassRecord()) << out->GetClassRecord()->GetName();
    }
}

// A script's patrol pause reaches the foe's controller; a negative one is refused and the pause kept.
TEST(EnemiesTypes, APatrolPauseFromAScriptReachesTheFoesController)
{
    VnTestGuardRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    VnTNodeRef<VnDefActorNode> def(new Corvane_DefMetramanActorNode());
    // Keeps the instance to the end of the test; pFoe below only borrows it.
    VnTNodeRef<VnSgNode> out;
    ASSERT_EQ(1, def->CreateInstance(out, 0, "Foe", nullptr, 0));
    auto* pFoe = VnNodeAs<Corvane_SgMetramanActorNode>(out.Get());
    ASSERT_NE(nullptr, pFoe);
    // The pause a new Metraman starts with, read before any setter has run.
    EXPECT_EQ(4.0f, pFoe->m_Foe.Patrol_Pause_Time);
    // 2.5 differs from the starting 4 and is exact in binary, so the plain equality checks hold
    // and a later fall back to the default would show.
    pFoe->SetPatrolPauseTime(2.5f);
    EXPECT_EQ(2.5f, pFoe->m_Foe.Patrol_Pause_Time);
    // After this call 2.5 must still stand: a reset would read 4, a clamp 0 and an accepted value
    // -1.
    pFoe->SetPatrolPauseTime(-1.0f);
    EXPECT_EQ(2.5f, pFoe->m_Foe.Patrol_Pause_Time);
}

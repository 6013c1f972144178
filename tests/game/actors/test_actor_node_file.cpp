// Actor definitions read from a binary node file: a base header creating a
// "VARD" definition whose properties travel as fixed attribute tracks; the
// definition takes them, a workspace record places an actor of it, and the
// actor copies what its definition says at initialisation. A value out of
// range in the file is refused as it is from a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tools/VnVpcWriter.h"

namespace actor_node_file
{
// Two definitions: a follower (FOLLOW at start-up, 4.5 m/s, a foe, its motion
// switches all off, its walk's depth 0.75 of its speed) and one whose start-up behaviour (99) lies outside the 26
// behaviours (its switches the class's: all on).
const char* const kCast = R"(<VnNodeFile>
    <Version>47</Version>
    <Chunk>
        <Header>VCHB</Header>
        <Class>VARD</Class>
        <Name>Follower</Name>
        <Track><Name>StartUp_Behaviour</Name><Kind>6</Kind><Value>9</Value></Track>
        <Track><Name>MaxSpeedMps</Name><Kind>7</Kind><Value>4.5</Value></Track>
        <Track><Name>m_uiRelationshipToHumanPlayer</Name><Kind>5</Kind><Value>1</Value></Track>
        <Track><Name>GravityEnabled</Name><Kind>5</Kind><Value>0</Value></Track>
        <Track><Name>StickToFloorEnabled</Name><Kind>5</Kind><Value>0</Value></Track>
        <Track><Name>StopAtLedge</Name><Kind>5</Kind><Value>0</Value></Track>
        <Track><Name>SlowForWalls</Name><Kind>5</Kind><Value>0</Value></Track>
        <Track><Name>AutoTraverseActionsEnabled</Name><Kind>5</Kind><Value>0</Value></Track>
        <Track><Name>LinearAnimDepthSpeedMultiplier</Name><Kind>7</Kind><Value>0.75</Value></Track>
    </Chunk>
    <Chunk>
        <Header>VCHB</Header>
        <Class>VARD</Class>
        <Name>Astray</Name>
        <Track><Name>StartUp_Behaviour</Name><Kind>6</Kind><Value>99</Value></Track>
    </Chunk>
</VnNodeFile>)";

// The project gives the cast by the node file's name without its extension, so the file has to be
// written as Cast.vpc before this is loaded. Both actors stand on the one entity, FollowerBody:0.
// The follower carries an element of its own settings, with the space before each closing tag that
// the reading has to bear; Astray carries none and so shows what the class and its definition
// alone give.
const char* const kPlaced = R"(<VornicVistaProject>
    <D-VFIM-VMDF><VnNodeName>Cast</VnNodeName></D-VFIM-VMDF>
    <D-VETM-VMDE><VnNodeName>FollowerBody</VnNodeName></D-VETM-VMDE>
    <I-VETM-VSEN>
        <VnNodeName>FollowerBody:0</VnNodeName>
        <VnParent>VSCM-VSCN:ActorRoom</VnParent>
        <VnDefNodeName>FollowerBody</VnDefNodeName>
    </I-VETM-VSEN>
    <I-VAGM-VARS>
        <VnNodeName>Follower:0</VnNodeName>
        <VnParent>VETM-VSEN:FollowerBody:0</VnParent>
        <VnDefNodeName>Follower</VnDefNodeName>
        <VnSgActorNode>
            <HeadIKReactTime>0.500000 </HeadIKReactTime>
            <HeadIKLookAtStrength>250.000000 </HeadIKLookAtStrength>
            <HeadIKBlendMultiplier>0.250000 </HeadIKBlendMultiplier>
            <StepAwayDistance>1.250000 </StepAwayDistance>
            <FollowDistance>6.500000 </FollowDistance>
            <StealthFollowDistance>1.500000 </StealthFollowDistance>
            <DetectedFollowDistance>3.250000 </DetectedFollowDistance>
            <Invisibility>0.500000 </Invisibility>
        </VnSgActorNode>
    </I-VAGM-VARS>
    <I-VAGM-VARS>
        <VnNodeName>Astray:0</VnNodeName>
        <VnParent>VETM-VSEN:FollowerBody:0</VnParent>
        <VnDefNodeName>Astray</VnDefNodeName>
    </I-VAGM-VARS>
</VornicVistaProject>)";
// Writes the node file described into the room's data as pcFile.
void WriteNodeFile(VnTestActorRoom& room, const std::string& description, const char* pcFile)
{
    // The description is parsed first and built into bytes second, and each step says in error
    // what stopped it. The ASSERT macros return from the function they stand in, so this has to
    // return void, and a failure here leaves the calling test running on to its own checks.
    VnVpcWriter writer;
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.ReadDescription(description.data(), description.size(), ".", error)) << error;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    // The string is made from a pair of iterators, so it keeps the zero bytes a binary file holds;
    // made from a bare character pointer it would end at the first of them.
    room.World().Write(pcFile, std::string(bytes.begin(), bytes.end()));
}
} // namespace actor_node_file

using namespace actor_node_file;

// Follows one definition all the way: kCast is built into Cast.vpc, kPlaced loads it and places
// two actors, and the values are checked first on the definition, then on the actors as loaded,
// then again after their start. Astray goes along as the counterpart whose definition gives a
// behaviour that has to be refused.
TEST(ActorNodeFile, ADefinitionFromANodeFileGivesItsActorsTheirStartingValues)
{
    // The room comes first because the files are written into its world; the node file has to be
    // there before the project that names it is loaded.
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    VnVpcWriter writer;
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.ReadDescription(kCast, std::char_traits<char>::length(kCast), ".", error)) << error;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    room.World().Write("Cast.vpc", std::string(bytes.begin(), bytes.end()));
    // The capture is set up before the load, so the complaint about Astray's behaviour is caught
    // whether it comes while loading or at the start of the actor. It is read only at the very
    // end.
    VnTestLogCapture log;
    VnNodeRef placed = room.LoadProject("Placed.vvp", kPlaced);
    ASSERT_TRUE(placed);

    // The definition is found by the Name in its chunk; the actors further down have the ":0" of
    // their own records. The cast gives null for a node of another class, and the assertion stops
    // the test before the pointer is used.
    auto* pDefinition = VnNodeAs<VnDefActorNode>(room.Find("Follower"));
    ASSERT_NE(nullptr, pDefinition);
    EXPECT_EQ(9, pDefinition->StartUp_Behaviour);
    EXPECT_FLOAT_EQ(4.5f, pDefinition->MaxSpeedMps);
    EXPECT_EQ(1u, pDefinition->m_uiRelationshipToHumanPlayer);
    EXPECT_EQ(0u, pDefinition->GravityEnabled);
    EXPECT_FLOAT_EQ(0.75f, pDefinition->LinearAnimDepthSpeedMultiplier);
    // What the file does not give keeps the class's default; the six sensors' blocks (sight warning and danger,
    // hearing warning and danger, motion, attack): distance, field across and up and down, warm-up and cool-down.
    EXPECT_FLOAT_EQ(0.16f, pDefinition->FootDownDistance);
    // A row stands for the sensor at the same index in m_aSensors, and its columns follow the
    // order of afGot below. Row 1, for example, is the sight danger sensor: 10 m, 40 degrees
    // across, 20 up and down, 2 s to warm up and 4 s to cool down. A sensor added to the
    // definition needs a row here and a higher loop limit.
    const float aafSensors[6][5] = {{20.0f, 60.0f, 20.0f, 2.0f, 4.0f}, {10.0f, 40.0f, 20.0f, 2.0f, 4.0f},
                                    {50.0f, 360.0f, 0.0f, 2.0f, 4.0f}, {0.0f, 360.0f, 0.0f, 2.0f, 4.0f},
                                    {25.0f, 360.0f, 0.0f, 2.0f, 4.0f}, {5.0f, 40.0f, 20.0f, 2.0f, 4.0f}};
    for (int i = 0; i < 6; ++i) {
        const VnActorSensorDef& d = pDefinition->m_aSensors[i];
        const float afGot[5] = {d.m_fDistance, d.m_fFovX, d.m_fFovY, d.m_fWarmUp, d.m_fCoolDown};
        // Exact comparison is right here: the defaults are whole numbers, which a float holds
        // without rounding.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(aafSensors[i][k], afGot[k]) << "sensor " << i << ", value " << k;
        // The attenuation switch is an unsigned number, so it is checked apart from the five
        // floats; it is off by default for all six sensors.
        EXPECT_EQ(0u, d.m_uiAttenuateDetection) << i;
    }

    auto* pFollower = VnNodeAs<VnSgActorNode>(room.Find("Follower:0"));
    auto* pAstray = VnNodeAs<VnSgActorNode>(room.Find("Astray:0"));
    ASSERT_TRUE(pFollower && pAstray);
    // The pointers are compared, not the contents: the actor has to refer to the very node found
    // above, even though it also copies values out of it.
    EXPECT_EQ(pDefinition, pFollower->GetActorDefinition());
    // The motion switches as each definition gives them: the follower's off, the other's the class's (on).
    for (const auto& [pActor, uiOn] : {std::pair{pFollower, 0u}, {pAstray, 1u}}) {
        // The switches are read before PostLoadTree and before any frame, so loading alone must
        // have set them. The trace puts the actor's name into a failure, as both actors go through
        // the same four checks.
        SCOPED_TRACE(pActor->GetName());
        EXPECT_EQ(uiOn, pActor->GetStickToFloor());
        EXPECT_EQ(uiOn, pActor->StopAtLedge);
        EXPECT_EQ(uiOn, pActor->SlowForWalls);
        EXPECT_EQ(uiOn, pActor->GetAutoTraverse());
    }
    // What the actor takes up as it starts is read only after the tree has been told that loading
    // is over and one frame has run. Keep both calls ahead of the checks on behaviour, speed and
    // gravity.
    room.Scene()->PostLoadTree();
    room.Frame();
    // The 9 of the StartUp_Behaviour track arrives as BEHAVIOUR_FOLLOW. The speed of 4.5 can only
    // come from the definition, since the follower's own element gives none.
    EXPECT_EQ(BEHAVIOUR_FOLLOW, pFollower->Start_Behaviour);
    EXPECT_FLOAT_EQ(4.5f, pFollower->Movement().GetMaxSpeed());
    EXPECT_EQ(0u, pFollower->GetGravity());
    // The instance's own look-at values, read from its element.
    EXPECT_FLOAT_EQ(0.5f, pFollower->Perception().GetLookAtReactTime());
    // These two and the react time come from the follower's element and not from the definition,
    // whose tracks in kCast say nothing about the look-at.
    EXPECT_FLOAT_EQ(250.0f, pFollower->Perception().GetLookAtStrength());
    EXPECT_FLOAT_EQ(0.25f, pFollower->Perception().GetLookAtBlend());
    // And its follow distances (the class gives 0.75, 5, 2 and 3 m).
    EXPECT_FLOAT_EQ(1.25f, pFollower->AI().StepAwayDistance());
    EXPECT_FLOAT_EQ(6.5f, pFollower->AI().FollowDistance());
    EXPECT_FLOAT_EQ(1.5f, pFollower->AI().StealthFollowDistance());
    EXPECT_FLOAT_EQ(3.25f, pFollower->AI().DetectedFollowDistance());
    // The invisibility it starts the level with: a reset puts it back.
    pFollower->Visibility().SetInvisibility(0.0f);
    // The invisibility was set to 0 just before so that the reset has something to undo; without
    // that step a reset doing nothing would still leave the 0.5 read from the element.
    pFollower->Reset();
    EXPECT_FLOAT_EQ(0.5f, pFollower->Visibility().GetInvisibility());

    // The behaviour out of range: the actor keeps its own start (DEFAULT) and the log names it.
    EXPECT_EQ(BEHAVIOUR_DEFAULT, pAstray->Start_Behaviour);
    // The name is looked for without the ":0", so a message naming either the definition or its
    // actor passes.
    EXPECT_NE(std::string::npos, log.GetText().find("Astray")) << log.GetText();
}

// What a saved game keeps of an actor: its properties marked as state, by the names the saved files give them.
TEST(ActorNodeFile, AnActorsSavedStateIsTheseNamedProperties)
{
    // The room is not used by name below; it is put up before the class's type record is asked for
    // and stays up while the attribute table is read.
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    ASSERT_NE(nullptr, VnSgActorNode::ms_pTypeRecord);
    const VnAttribute* pTable = VnSgActorNode::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(nullptr, pTable);
    // The names are gathered in the order the table declares them, from its direct children only,
    // and only where the state flag is set.
    std::vector<std::string> saved;
    for (uint32_t i = 0; i < pTable->GetChildCount(); ++i)
        if (pTable->GetChild(i)->GetType().HasFlag(VN_ATTR_STATE))
            saved.emplace_back(pTable->GetChild(i)->GetName().GetCStr());
    // The vectors are compared element by element, so the order and the number count as well as
    // the names. Adding, removing, renaming or moving a state property in the class fails this
    // test until the list is changed to match, which is the moment to think of the games already
    // saved.
    const std::vector<std::string> expected = {"Gravity",
                                               "StickToFloor",
                                               "Current_ActorType",
                                               "SaveGame_Behaviour",
                                               "PhysicsCollision",
                                               "PhysicsResponse",
                                               "CurrentSpline",
                                               "Stealth",
                                               "StealthArea",
                                               "FollowerStealth",
                                               "SaveFollowDistance",
                                               "SaveTargetNode",
                                               "m_fInvisibility",
                                               "m_fInvisibilityTimer",
                                               "m_bVisibilityFadeActive",
                                               "m_bVisibilityFadeStopping",
                                               "m_fVisibilityFadeVisibleTime",
                                               "m_fVisibilityFadeOutTime",
                                               "m_fVisibilityFadeInvisibleTime",
                                               "m_fVisibilityFadeInTime",
                                               "m_bVisibilityFadeFadingOut",
                                               "ActiveSensors"};
    EXPECT_EQ(expected, saved);
}

// Every property a definition declares is read from a node file under its name: a definition giving each a value
// unlike the class's default takes them all (floats as given, switches and choices as numbers).
TEST(ActorNodeFile, ADefinitionTakesEveryPropertyItDeclaresFromTheFile)
{
    // One row ties a property's name in the file to the member it should land in. The value is a
    // double so that a single table can hold unsigned, signed and float properties alike.
    struct Track
    {
        const char* pcName;
        int iKind; // 5 unsigned, 6 signed, 7 float
        double dValue;
        // A lambda that captures nothing converts to this pointer only if its return type is the
        // same, so each row spells out "-> double"; left out, a row reading a uint32_t or a float
        // member would not compile.
        double (*pfnTaken)(const VnDefActorNode&);
    };
    using D = const VnDefActorNode&;
    // Level 2 and 3 sight fill sensors 0 and 1, level 2 and 3 hearing sensors 2 and 3. The names
    // go into the file as spelled here, "Theshold" and "Recieve" included: they are keys to find a
    // property by, so they must not be tidied up. The fractions are all multiples of 1/16, which
    // float and double both hold exactly; a value such as 0.1 would fail the exact comparison at
    // the end.
    const Track tracks[] = {
        {"m_uiRelationshipToHumanPlayer", 5, 2, [](D d) -> double { return d.m_uiRelationshipToHumanPlayer; }},
        {"m_ActorType", 5, 1, [](D d) -> double { return d.m_ActorType; }},
        {"m_fAlertLevel2FovX", 7, 61.5, [](D d) -> double { return d.m_aSensors[0].m_fFovX; }},
        {"m_fAlertLevel2FovY", 7, 21.5, [](D d) -> double { return d.m_aSensors[0].m_fFovY; }},
        {"m_fAlertLevel2SightDistance", 7, 19.5, [](D d) -> double { return d.m_aSensors[0].m_fDistance; }},
        {"m_fAlertLevel2Sight_uiAttenuateDetection", 5, 1,
         [](D d) -> double { return d.m_aSensors[0].m_uiAttenuateDetection; }},
        {"m_fAlertLevel2Sight_WarmUp", 7, 2.25, [](D d) -> double { return d.m_aSensors[0].m_fWarmUp; }},
        {"m_fAlertLevel2Sight_CoolDown", 7, 4.25, [](D d) -> double { return d.m_aSensors[0].m_fCoolDown; }},
        {"m_fAlertLevel3FovX", 7, 41.5, [](D d) -> double { return d.m_aSensors[1].m_fFovX; }},
        {"m_fAlertLevel3FovY", 7, 22.5, [](D d) -> double { return d.m_aSensors[1].m_fFovY; }},
        {"m_fAlertLevel3SightDistance", 7, 9.5, [](D d) -> double { return d.m_aSensors[1].m_fDistance; }},
        {"m_fAlertLevel3Sight_uiAttenuateDetection", 5, 1,
         [](D d) -> double { return d.m_aSensors[1].m_uiAttenuateDetection; }},
        {"m_fAlertLevel3Sight_WarmUp", 7, 2.5, [](D d) -> double { return d.m_aSensors[1].m_fWarmUp; }},
        {"m_fAlertLevel3Sight_CoolDown", 7, 4.5, [](D d) -> double { return d.m_aSensors[1].m_fCoolDown; }},
        {"m_fAlertLevel2HearingDistance", 7, 49.5, [](D d) -> double { return d.m_aSensors[2].m_fDistance; }},
        {"m_fAlertLevel2Hearing_WarmUp", 7, 2.75, [](D d) -> double { return d.m_aSensors[2].m_fWarmUp; }},
        {"m_fAlertLevel2Hearing_CoolDown", 7, 4.75, [](D d) -> double { return d.m_aSensors[2].m_fCoolDown; }},
        {"m_fAlertLevel3HearingDistance", 7, 1.5, [](D d) -> double { return d.m_aSensors[3].m_fDistance; }},
        {"m_fAlertLevel3Hearing_WarmUp", 7, 3.25, [](D d) -> double { return d.m_aSensors[3].m_fWarmUp; }},
        {"m_fAlertLevel3Hearing_CoolDown", 7, 5.25, [](D d) -> double { return d.m_aSensors[3].m_fCoolDown; }},
        {"StartUp_Behaviour", 6, 3, [](D d) -> double { return d.StartUp_Behaviour; }},
        {"m_fRunThresholdForAudioFootDowns", 7, 0.5, [](D d) -> double { return d.m_fRunThresholdForAudioFootDowns; }},
        {"FootDownDistance", 7, 0.25, [](D d) -> double { return d.FootDownDistance; }},
        {"StickToFloorEnabled", 5, 0, [](D d) -> double { return d.StickToFloorEnabled; }},
        {"StickToGroundHeight", 7, 0.125, [](D d) -> double { return d.StickToGroundHeight; }},
        {"StickToGroundLerp", 7, 0.375, [](D d) -> double { return d.StickToGroundLerp; }},
        {"StickToGroundOffset", 7, -0.0625, [](D d) -> double { return d.StickToGroundOffset; }},
        {"GravityEnabled", 5, 0, [](D d) -> double { return d.GravityEnabled; }},
        {"StopAtLedge", 5, 0, [](D d) -> double { return d.StopAtLedge; }},
        {"SlowForWalls", 5, 0, [](D d) -> double { return d.SlowForWalls; }},
        {"AutoTraverseActionsEnabled", 5, 0, [](D d) -> double { return d.AutoTraverseActionsEnabled; }},
        {"TurnOnSpotAnimsEnabled", 5, 0, [](D d) -> double { return d.TurnOnSpotAnimsEnabled; }},
        {"TurnOnSpotAnimsTheshold", 7, 7.5, [](D d) -> double { return d.TurnOnSpotAnimsTheshold; }},
        {"AnimDepthMode", 5, 2, [](D d) -> double { return d.AnimDepthMode; }},
        {"AccellerationStrength", 7, 3.5, [](D d) -> double { return d.AccellerationStrength; }},
        {"DecellerationStrength", 7, 11.5, [](D d) -> double { return d.DecellerationStrength; }},
        {"TurnSpeed", 7, 6.5, [](D d) -> double { return d.TurnSpeed; }},
        {"MaxSpeedMps", 7, 5.5, [](D d) -> double { return d.MaxSpeedMps; }},
        {"AnimMotionAllowSliding", 5, 1, [](D d) -> double { return d.AnimMotionAllowSliding; }},
        {"AnimDepthAccellerationMul", 7, 1.25, [](D d) -> double { return d.AnimDepthAccellerationMul; }},
        {"AnimDepthDeccellerationMul", 7, 1.75, [](D d) -> double { return d.AnimDepthDeccellerationMul; }},
        {"AnimDepthRestSpeed", 7, 0.625, [](D d) -> double { return d.AnimDepthRestSpeed; }},
        {"AnimDepthTimeToRest", 7, 2.5, [](D d) -> double { return d.AnimDepthTimeToRest; }},
        {"LinearAnimDepthSpeedMultiplier", 7, 0.875, [](D d) -> double { return d.LinearAnimDepthSpeedMultiplier; }},
        {"MasterPhysicsCollisionEnabled", 5, 0,
         [](D d) -> double { return d.m_Physics.MasterPhysicsCollisionEnabled; }},
        {"GiveActorCollision", 5, 1, [](D d) -> double { return d.m_Physics.GiveActorCollision; }},
        {"RecieveActorCollision", 5, 1, [](D d) -> double { return d.m_Physics.RecieveActorCollision; }},
        {"ActorCollisionResponseType", 5, 2, [](D d) -> double { return d.m_Physics.ActorCollisionResponseType; }},
        {"CameraFadeOutRadiusInner", 7, 0.25, [](D d) -> double { return d.CameraFadeOutRadiusInner; }},
        {"CameraFadeOutRadiusOutter", 7, 0.75, [](D d) -> double { return d.CameraFadeOutRadiusOutter; }},
    };
    // The chunk is put together from the table instead of being written out, so a new row is
    // enough to have a property both written and checked.
    std::string description = "<VnNodeFile><Version>47</Version><Chunk><Header>VCHB</Header><Class>VARD</Class>"
                              "<Name>Tuned</Name>";
    // A definition nobody has filled in, to read the class's defaults from through the same
    // functions as the loaded one.
    const VnDefActorNode defaults;
    for (const Track& t : tracks) {
        // Guards the test itself: with a value equal to the default, a track that was ignored
        // would still look as if it had been read.
        ASSERT_NE(t.dValue, t.pfnTaken(defaults)) << t.pcName << ": the class's default";
        char acValue[32];
        // "%g" writes whole numbers without a decimal point, so a switch comes out as "1" and a
        // float as "-0.0625". It keeps six significant digits, which is enough for every value in
        // the table; a longer one would be rounded in the file and then differ from dValue.
        std::snprintf(acValue, sizeof(acValue), "%g", t.dValue);
        description += std::string("<Track><Name>") + t.pcName + "</Name><Kind>" + std::to_string(t.iKind) +
                       "</Kind><Value>" + acValue + "</Value></Track>";
    }
    description += "</Chunk></VnNodeFile>";
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    WriteNodeFile(room, description, "TunedCast.vpc");
    // Only the node file is named and no actor is placed, so what is checked is the reading of the
    // definition alone.
    const char* const pcProject = R"(<VornicVistaProject>
    <D-VFIM-VMDF><VnNodeName>TunedCast</VnNodeName></D-VFIM-VMDF>
</VornicVistaProject>)";
    VnNodeRef project = room.LoadProject("TunedProject.vvp", pcProject);
    ASSERT_TRUE(project);
    // The node is looked up by the chunk's name, "Tuned", which differs from the file's name,
    // TunedCast.
    auto* pDefinition = VnNodeAs<VnDefActorNode>(room.Find("Tuned"));
    ASSERT_NE(nullptr, pDefinition);
    // The same functions that read the defaults now read the loaded definition. Expectations are
    // used in place of assertions, so one run reports every property that did not arrive.
    for (const Track& t : tracks) EXPECT_EQ(t.dValue, t.pfnTaken(*pDefinition)) << t.pcName;
}

// A placed actor keeps each of its own settings its element in the level gives, by name: the values differ from the
// class's, and each is read back through the property of that name. (The speeds of the moment are set afresh as the
// actor starts.)
TEST(ActorNodeFile, APlacedActorTakesItsOwnPropertiesFromItsElement)
{
    // Keeps the text as the level writes it beside the number it should become. bFloat says how
    // the member's memory is to be read and has to agree with its declared type.
    struct Value
    {
        const char* pcName;
        const char* pcText;
        bool bFloat;
        double dExpected;
    };
    // The numbers are again ones a float holds exactly, and each differs from the class's default,
    // which the loop at the end checks.
    const Value values[] = {
        {"MaxSpeedMps", "3.500000", true, 3.5},
        {"SlideTurnSpeed", "7.500000", true, 7.5},
        {"AnimDepthMinSpeedMpsThreshold", "0.125000", true, 0.125},
        {"m_uiControlMethod", "1", false, 1},
        {"ReturnToOriginOnLoad", "1", false, 1},
        {"BlockTestRadius", "0.625000", true, 0.625},
        {"WallStartStopDistance", "1.250000", true, 1.25},
        {"SlopeStartDistance", "0.375000", true, 0.375},
        {"HeadIK", "0", false, 0},
        {"HeadIKReactTime", "0.500000", true, 0.5},
        {"StepAwayDistance", "1.250000", true, 1.25},
        {"Invisibility", "0.500000", true, 0.5},
    };
    std::string element;
    // The first value, for example, becomes "<MaxSpeedMps>3.500000 </MaxSpeedMps>", with the same
    // space before the closing tag as in kPlaced.
    for (const Value& v : values) element += std::string("<") + v.pcName + ">" + v.pcText + " </" + v.pcName + ">";
    // Beside the follower of the placed cast, on its body.
    const std::string project = R"(<VornicVistaProject><I-VAGM-VARS><VnNodeName>Tuned:0</VnNodeName>
    <VnParent>VETM-VSEN:FollowerBody:0</VnParent><VnDefNodeName>Follower</VnDefNodeName>
    <VnSgActorNode>)" + element +
                                R"(</VnSgActorNode></I-VAGM-VARS></VornicVistaProject>)";
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    WriteNodeFile(room, kCast, "Cast.vpc");
    VnNodeRef cast = room.LoadProject("Placed.vvp", kPlaced);
    ASSERT_TRUE(cast);
    // Loaded second because its record leans on the first project: the parent FollowerBody:0 and
    // the definition Follower both come from there.
    VnNodeRef placed = room.LoadProject("Tuned.vvp", project);
    ASSERT_TRUE(placed);
    // No PostLoadTree and no frame come before the checks, so the properties are seen as the
    // loading left them. The follower definition gives a MaxSpeedMps of 4.5 while the element
    // gives 3.5, and it is the element's value that is expected in the actor.
    auto* pActor = VnNodeAs<VnSgActorNode>(room.Find("Tuned:0"));
    ASSERT_NE(nullptr, pActor);
    const VnAttribute* pTable = VnSgActorNode::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(nullptr, pTable);
    // An actor that has been given neither an element nor a definition, to compare the defaults
    // with.
    const VnSgActorNode fresh;
    for (const Value& v : values) {
        // The table only describes the property; it belongs to the class and holds no actor's
        // value. A null here means the class declares no property of that name.
        const VnAttribute* pDeclared = pTable->FindChild(v.pcName);
        ASSERT_NE(nullptr, pDeclared) << v.pcName;
        VnAttribute view;
        // Binding the declared property to one object gives the address of the member inside that
        // object. The test thus goes through the name, as the level's reader does, and would
        // notice a name tied to the wrong member.
        const void* pTaken = view.AddChildBound(static_cast<VnObjectBase*>(pActor), *pDeclared)->GetMember();
        // The const is cast away only because binding takes a plain pointer; the fresh actor is
        // read and not written.
        const void* pDefault =
            view.AddChildBound(static_cast<VnObjectBase*>(const_cast<VnSgActorNode*>(&fresh)), *pDeclared)->GetMember();
        ASSERT_TRUE(pTaken && pDefault) << v.pcName;
        // The address carries no type, so the flag decides how its four bytes are read: 3.5 taken
        // for an unsigned number would come out as 1080033280. The two branches meet in float
        // before becoming a double, which is exact for the 0 and 1 used here.
        auto read = [&v](const void* p) -> double {
            return v.bFloat ? *static_cast<const float*>(p) : *static_cast<const uint32_t*>(p);
        };
        // Without this a property that was never read would pass whenever its value happened to be
        // the default.
        EXPECT_NE(v.dExpected, read(pDefault)) << v.pcName << ": the class's default";
        EXPECT_EQ(v.dExpected, read(pTaken)) << v.pcName;
    }
}

// A definition's choices reach its actor only within their names: the last name is taken, one past it is refused
// with a message naming the actor and the property, and the actor keeps what it had. 3 sides (0 to 2), 2 kinds of
// actor (0 to 1), 26 behaviours (0 to 25).
TEST(ActorNodeFile, AnActorTakesItsDefinitionsChoicesUpToTheirLastName)
{
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
    // This actor is made by hand and has no entity or place in the room: ApplyDefinition is called
    // on it directly, so no loading or starting takes part.
    VnTNodeRef<VnSgActorNode> actor(new VnSgActorNode());
    // The name is set because the message looked for below quotes it.
    actor->SetName("Chooser:0");
    struct Case
    {
        // The name chooses both the member of the definition that is set and the member of the
        // actor that is read back.
        const char* pcName;
        uint32_t uiGiven;
        bool bTaken;
    };
    const Case cases[] = {{"m_uiRelationshipToHumanPlayer", 2, true},
                          {"m_uiRelationshipToHumanPlayer", 3, false},
                          {"m_ActorType", 1, true},
                          {"m_ActorType", 2, false},
                          {"StartUp_Behaviour", 25, true},
                          {"StartUp_Behaviour", 26, false}};
    for (const Case& c : cases) {
        // The actor holds 0 for each beforehand (a friend, player-controlled, in the first behaviour).
        actor->m_uiRelationshipToHumanPlayer = 0;
        // The one actor serves all the cases, so what an earlier case left has to be cleared.
        // Otherwise the side 2 just taken would still be there after 3 is refused, and the 0
        // expected then would not be found.
        actor->m_ActorType = 0;
        actor->Start_Behaviour = 0;
        // Each case has a new definition, so a value out of range from the case before is not
        // carried into the next.
        VnTNodeRef<VnDefActorNode> def(new VnDefActorNode());
        const std::string name = c.pcName;
        // Just one of the three choices is set and the others stay at the class's defaults. The
        // name was made a std::string because comparing two character pointers with == would
        // compare addresses.
        if (name == "m_uiRelationshipToHumanPlayer") def->m_uiRelationshipToHumanPlayer = c.uiGiven;
        if (name == "m_ActorType") def->m_ActorType = c.uiGiven;
        if (name == "StartUp_Behaviour") def->StartUp_Behaviour = static_cast<int32_t>(c.uiGiven);
        // A new capture for each case keeps an earlier refusal from being found in a later one.
        VnTestLogCapture log;
        actor->ApplyDefinition(*def);
        // The definition's StartUp_Behaviour arrives in the actor under another name,
        // Start_Behaviour.
        const uint32_t uiGot = name == "m_uiRelationshipToHumanPlayer" ? actor->m_uiRelationshipToHumanPlayer
                               : name == "m_ActorType"                 ? actor->m_ActorType
                                                                       : static_cast<uint32_t>(actor->Start_Behaviour);
        // A refused value leaves the 0 set at the top of the loop: the behaviour 25 is taken and
        // gives 25, while 26 gives 0.
        EXPECT_EQ(c.bTaken ? c.uiGiven : 0u, uiGot) << c.pcName << " " << c.uiGiven;
        // For the last case this is: Actor "Chooser:0": "StartUp_Behaviour" is 26. Only this part
        // has to be in the log, so the wording after the number is free to change.
        const std::string said = "Actor \"Chooser:0\": \"" + name + "\" is " + std::to_string(c.uiGiven);
        // Checked both ways: a refusal has to be reported, and a value that is taken must not
        // bring the message.
        EXPECT_EQ(!c.bTaken, log.Contains(said.c_str())) << log.GetText();
    }
}

// The effect types as the registry knows them: name, class id and parent of
// each, and the definitions that make no instance.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "effects/VnEffectsTypes.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "effects/postprocess/VnSgScreenPasses.h"
#include "effects/postprocess/VnSgSfxScreenFlash.h"
#include "effects/world/VnSgFollowSplineNode.h"
#include "effects/world/VnSgProjectionPaintNode.h"
#include "effects/world/VnSgSfxArcNodes.h"
#include "effects/world/VnSgSfxFountain.h"
#include "effects/world/VnSgSfxLensFlare.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxLightningVariants.h"
#include "effects/world/VnSgSfxPaintSplasher.h"
#include "effects/world/VnSgSfxPlacer.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "effects/world/VnSgSfxTracer.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

// Each type the library registers, its name, id and parent (read once the types are registered).
namespace
{
// Holds the effect library's type records against expected tables written out by hand. The tests
// that use the registry first register the core and effect types, then collect the static record
// pointers into rows and walk them. Name, class id and parent are read straight from the record,
// while icons and attribute tables are read after the record has been instantiated. Attribute
// checks go from names, through bit numbers, to the byte offsets at which members lie in live
// nodes. Fatal assertions guard the pointers that later lines dereference, so a missing record or
// table ends that test there.
struct TypeRow
{
    // A copy of the static pointer's value taken when the row is built. The row does not follow
    // the static afterwards, so it must be built after registration.
    VnTypeRecord* pRecord;
    // The expected name, which also labels failures; being a literal, it can be printed even when
    // pRecord is null.
    const char* pcName;
    // Built from four characters whose case counts: VXBB and VXBb are two different ids.
    VnClassId cId;
    // The parent's own record, compared by address and not by name, so a different record bearing
    // the same name would not match.
    VnTypeRecord* pParent;
};
} // namespace
// A function and not a table at namespace scope, because such a table would be initialised before
// any test body had registered the types and would keep the pointers of that moment. A type added
// to the library needs a row here, and the count in the test below must be raised with it.
static std::vector<TypeRow> EffectTypeRows()
{
    // The row order is free, since each row is checked by itself. Ids of a definition and its
    // instance differ in the last letter, either by case (VXBB, VXBb) or as D against I (VGLD,
    // VGLI); VXGI is nevertheless a definition, with VXGi as its instance. Parents need not mirror
    // each other either: VnSgSfxPaintSplasher sits under VnSgProjectionPaintNode, while
    // VnDefSfxPaintSplasher sits directly under VnDefNode.
    return {
        {VnSfxManager::ms_pTypeRecord, "VnSfxManager", VN_CLASSID("VMSX"), VnManagerBase::ms_pTypeRecord},
        {VnDefBloom::ms_pTypeRecord, "VnDefBloom", VN_CLASSID("VXBB"), VnDefNode::ms_pTypeRecord},
        {VnSgBloom::ms_pTypeRecord, "VnSgBloom", VN_CLASSID("VXBb"), VnSgNode::ms_pTypeRecord},
        {VnSgBloomFilter::ms_pTypeRecord, "VnSgBloomFilter", VN_CLASSID("VXBf"), VnSgNode::ms_pTypeRecord},
        {VnSgGlow::ms_pTypeRecord, "VnSgGlow", VN_CLASSID("VGLI"), VnSgNode::ms_pTypeRecord},
        {VnDefFilterColour::ms_pTypeRecord, "VnDefFilterColour", VN_CLASSID("VXFC"), VnDefNode::ms_pTypeRecord},
        {VnSgFilterHSV::ms_pTypeRecord, "VnSgFilterHSV", VN_CLASSID("VFHI"), VnSgNode::ms_pTypeRecord},
        {VnSgGammaCorrection::ms_pTypeRecord, "VnSgGammaCorrection", VN_CLASSID("VXGi"), VnSgNode::ms_pTypeRecord},
        {VnSgAccumulate::ms_pTypeRecord, "VnSgAccumulate", VN_CLASSID("VACI"), VnSgNode::ms_pTypeRecord},
        {VnSgHDR::ms_pTypeRecord, "VnSgHDR", VN_CLASSID("VXHf"), VnSgNode::ms_pTypeRecord},
        {VnSgGodRays::ms_pTypeRecord, "VnSgGodRays", VN_CLASSID("VGOf"), VnSgNode::ms_pTypeRecord},
        {VnSgOutputScaler::ms_pTypeRecord, "VnSgOutputScaler", VN_CLASSID("VOSI"), VnSgNode::ms_pTypeRecord},
        {VnSgAdaptiveGlare::ms_pTypeRecord, "VnSgAdaptiveGlare", VN_CLASSID("VXGf"), VnSgNode::ms_pTypeRecord},
        {VnSgDOF::ms_pTypeRecord, "VnSgDOF", VN_CLASSID("VDOI"), VnSgNode::ms_pTypeRecord},
        {VnSgMotionBlur::ms_pTypeRecord, "VnSgMotionBlur", VN_CLASSID("VXMb"), VnSgNode::ms_pTypeRecord},
        {VnSgSfxHeatHaze::ms_pTypeRecord, "VnSgSfxHeatHaze", VN_CLASSID("VXHh"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxHeatHaze::ms_pTypeRecord, "VnDefSfxHeatHaze", VN_CLASSID("VXHH"), VnDefNode::ms_pTypeRecord},
        {VnDefSfxLightningNode::ms_pTypeRecord, "VnDefSfxLightningNode", VN_CLASSID("VXLS"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxLightningNode::ms_pTypeRecord, "VnSgSfxLightningNode", VN_CLASSID("VXLs"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxBranchedLightningNode::ms_pTypeRecord, "VnDefSfxBranchedLightningNode", VN_CLASSID("VXLB"),
         VnDefSfxLightningNode::ms_pTypeRecord},
        {VnSgSfxBranchedLightningNode::ms_pTypeRecord, "VnSgSfxBranchedLightningNode", VN_CLASSID("VXLb"),
         VnSgSfxLightningNode::ms_pTypeRecord},
        {VnDefSfxSplineLightningNode::ms_pTypeRecord, "VnDefSfxSplineLightningNode", VN_CLASSID("VXLP"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxSplineLightningNode::ms_pTypeRecord, "VnSgSfxSplineLightningNode", VN_CLASSID("VXLp"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxArcStripNode::ms_pTypeRecord, "VnDefSfxArcStripNode", VN_CLASSID("VXAS"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxArcStripNode::ms_pTypeRecord, "VnSgSfxArcStripNode", VN_CLASSID("VXAs"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxArcCylinderNode::ms_pTypeRecord, "VnDefSfxArcCylinderNode", VN_CLASSID("VXSC"),
         VnDefRenderNode::ms_pTypeRecord},
        {VnSgSfxArcCylinderNode::ms_pTypeRecord, "VnSgSfxArcCylinderNode", VN_CLASSID("VXSc"),
         VnSgRenderNode::ms_pTypeRecord},
        {VnSgSfxPlacer::ms_pTypeRecord, "VnSgSfxPlacer", VN_CLASSID("VXPp"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxPaintSplasher::ms_pTypeRecord, "VnDefSfxPaintSplasher", VN_CLASSID("VXPS"), VnDefNode::ms_pTypeRecord},
        {VnSgSfxPaintSplasher::ms_pTypeRecord, "VnSgSfxPaintSplasher", VN_CLASSID("VXPs"),
         VnSgProjectionPaintNode::ms_pTypeRecord},
        {VnDefSfxScreenFlash::ms_pTypeRecord, "VnDefSfxScreenFlash", VN_CLASSID("VXSF"), VnDefNode::ms_pTypeRecord},
        {VnSgSfxTV::ms_pTypeRecord, "VnSgSfxTV", VN_CLASSID("VXTv"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxSplineTracer::ms_pTypeRecord, "VnDefSfxSplineTracer", VN_CLASSID("VXST"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxTracer::ms_pTypeRecord, "VnSgSfxTracer", VN_CLASSID("VXTr"), VnSgTransformNode::ms_pTypeRecord},
        {VnSgFollowSplineNode::ms_pTypeRecord, "VnSgFollowSplineNode", VN_CLASSID("VXFs"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxFountain::ms_pTypeRecord, "VnDefSfxFountain", VN_CLASSID("VXFT"), VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxLensFlare::ms_pTypeRecord, "VnSgSfxLensFlare", VN_CLASSID("VXLf"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxFlare::ms_pTypeRecord, "VnDefSfxFlare", VN_CLASSID("VXFL"), VnDefNode::ms_pTypeRecord},
        // The filters' definitions, and the world effects' other halves: a level naming any of them loads it.
        {VnDefFilterOverlay::ms_pTypeRecord, "VnDefFilterOverlay", VN_CLASSID("VFOD"), VnDefNode::ms_pTypeRecord},
        {VnSgFilterOverlay::ms_pTypeRecord, "VnSgFilterOverlay", VN_CLASSID("VFOI"), VnSgNode::ms_pTypeRecord},
        {VnDefFilter::ms_pTypeRecord, "VnDefFilter", VN_CLASSID("VXFD"), VnDefNode::ms_pTypeRecord},
        {VnSgFilter::ms_pTypeRecord, "VnSgFilter", VN_CLASSID("VXFI"), VnSgNode::ms_pTypeRecord},
        {VnDefBloomFilter::ms_pTypeRecord, "VnDefBloomFilter", VN_CLASSID("VXBF"), VnDefNode::ms_pTypeRecord},
        {VnDefFilterHSV::ms_pTypeRecord, "VnDefFilterHSV", VN_CLASSID("VFHD"), VnDefNode::ms_pTypeRecord},
        {VnDefAccumulate::ms_pTypeRecord, "VnDefAccumulate", VN_CLASSID("VACD"), VnDefNode::ms_pTypeRecord},
        {VnDefGammaCorrection::ms_pTypeRecord, "VnDefGammaCorrection", VN_CLASSID("VXGI"), VnDefNode::ms_pTypeRecord},
        {VnDefHDR::ms_pTypeRecord, "VnDefHDR", VN_CLASSID("VXHF"), VnDefNode::ms_pTypeRecord},
        {VnDefGodRays::ms_pTypeRecord, "VnDefGodRays", VN_CLASSID("VGOF"), VnDefNode::ms_pTypeRecord},
        {VnDefOutputScaler::ms_pTypeRecord, "VnDefOutputScaler", VN_CLASSID("VOSD"), VnDefNode::ms_pTypeRecord},
        {VnDefAdaptiveGlare::ms_pTypeRecord, "VnDefAdaptiveGlare", VN_CLASSID("VXGF"), VnDefNode::ms_pTypeRecord},
        {VnDefDOF::ms_pTypeRecord, "VnDefDOF", VN_CLASSID("VDOD"), VnDefNode::ms_pTypeRecord},
        {VnDefMotionBlur::ms_pTypeRecord, "VnDefMotionBlur", VN_CLASSID("VXMB"), VnDefNode::ms_pTypeRecord},
        {VnDefGlow::ms_pTypeRecord, "VnDefGlow", VN_CLASSID("VGLD"), VnDefNode::ms_pTypeRecord},
        {VnDefSfxSwoosh::ms_pTypeRecord, "VnDefSfxSwoosh", VN_CLASSID("VXSW"), VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxSwoosh::ms_pTypeRecord, "VnSgSfxSwoosh", VN_CLASSID("VXSw"), VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxPlacer::ms_pTypeRecord, "VnDefSfxPlacer", VN_CLASSID("VXPP"), VnDefNode::ms_pTypeRecord},
        {VnDefProjectionPaintNode::ms_pTypeRecord, "VnDefProjectionPaintNode", VN_CLASSID("VPPN"),
         VnDefNode::ms_pTypeRecord},
        {VnSgProjectionPaintNode::ms_pTypeRecord, "VnSgProjectionPaintNode", VN_CLASSID("VPPn"),
         VnSgNode::ms_pTypeRecord},
        {VnSgSfxScreenFlash::ms_pTypeRecord, "VnSgSfxScreenFlash", VN_CLASSID("VXSf"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxTV::ms_pTypeRecord, "VnDefSfxTV", VN_CLASSID("VXTV"), VnDefNode::ms_pTypeRecord},
        {VnDefSfxTracer::ms_pTypeRecord, "VnDefSfxTracer", VN_CLASSID("VXTR"), VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxSplineTracer::ms_pTypeRecord, "VnSgSfxSplineTracer", VN_CLASSID("VXSt"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefFollowSplineNode::ms_pTypeRecord, "VnDefFollowSplineNode", VN_CLASSID("VXFS"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxFountain::ms_pTypeRecord, "VnSgSfxFountain", VN_CLASSID("VXFt"), VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxLensFlare::ms_pTypeRecord, "VnDefSfxLensFlare", VN_CLASSID("VXLF"), VnDefNode::ms_pTypeRecord},
    };
}

// Takes the identity of the types from the records alone, so no record is instantiated here.
TEST(EffectTypes, RegisteredWithTheirIdsAndParents)
{
    // Must stand before the call to EffectTypeRows(), which copies the record pointers. The core
    // types are registered as well because the rows name core records such as VnDefNode and
    // VnSgNode as parents.
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterEffectsTypes});
    const std::vector<TypeRow> aRows = EffectTypeRows();
    // Every type the library registers has its row (65 of them).
    EXPECT_EQ(std::size(aRows), 65u);
    // Checks one link of the inheritance per row. Longer chains are covered by several rows:
    // VnDefSfxBranchedLightningNode leads to VnDefSfxLightningNode, whose own row leads on to
    // VnDefTransformNode.
    for (const TypeRow& row : aRows) {
        // Fatal, since the next lines call through the pointer. The label comes from the row
        // because a null record has no name to give.
        ASSERT_NE(row.pRecord, nullptr) << row.pcName;
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(row.pRecord->GetName(), row.pcName);
        // A mismatch here does not end the test, so one run reports all the wrong ids and parents
        // together.
        EXPECT_EQ(row.pRecord->GetClassId(), row.cId) << row.pcName;
        // Both sides are record pointers, so the parent has to be the registered record itself.
        EXPECT_EQ(row.pRecord->GetParent(), row.pParent) << row.pcName;
    }
    // Case tells a definition's id from its instance's.
    EXPECT_NE(VnDefBloom::ms_pTypeRecord->GetClassId(), VnSgBloom::ms_pTypeRecord->GetClassId());
}

// The world effects, the screen flash, the manager and the screen filters show the effects icon in the
// editor (the manager and the screen filters as both of their icons).
TEST(EffectTypes, EffectsShowTheEffectsIcon)
{
    // The rows below read the record pointers while they are being initialised, so the
    // registration comes first.
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterEffectsTypes});
    // One path serves both icon checks; a record that has two icons is expected to give this same
    // picture for each.
    const char* const kIcon = "Icons/VnSfx.bmp";
    const struct
    {
        // No separate name is kept in these rows; failures are labelled with the record's own
        // name, which is available once the null check has passed.
        VnTypeRecord* pRecord;
        // True where the second icon must be the effects icon too, false where there must be no
        // second icon at all. The manager and VnSgGammaCorrection are the rows that set it.
        bool bSecondIcon;
    } rows[] = {
        {VnDefSfxFountain::ms_pTypeRecord, false},      {VnDefSfxPaintSplasher::ms_pTypeRecord, false},
        {VnSgSfxPaintSplasher::ms_pTypeRecord, false},  {VnDefSfxFlare::ms_pTypeRecord, false},
        {VnDefSfxLensFlare::ms_pTypeRecord, false},     {VnSgSfxLensFlare::ms_pTypeRecord, false},
        {VnDefSfxPlacer::ms_pTypeRecord, false},        {VnSgSfxPlacer::ms_pTypeRecord, false},
        {VnDefSfxLightningNode::ms_pTypeRecord, false}, {VnDefSfxSwoosh::ms_pTypeRecord, false},
        {VnSgSfxSwoosh::ms_pTypeRecord, false},         {VnDefFollowSplineNode::ms_pTypeRecord, false},
        {VnSgFollowSplineNode::ms_pTypeRecord, false},  {VnDefSfxTracer::ms_pTypeRecord, false},
        {VnDefSfxSplineTracer::ms_pTypeRecord, false},  {VnSgSfxTracer::ms_pTypeRecord, false},
        {VnSgSfxSplineTracer::ms_pTypeRecord, false},   {VnDefSfxScreenFlash::ms_pTypeRecord, false},
        {VnSfxManager::ms_pTypeRecord, true},           {VnSgGammaCorrection::ms_pTypeRecord, true},
    };
    // Visits definitions and instances alike. An effect's two halves are separate records, so an
    // icon on one half says nothing about the other, and both are listed where both are to be
    // checked.
    for (const auto& r : rows) {
        // Ends the test before the pointer is used for the first time.
        ASSERT_NE(r.pRecord, nullptr);
        // The icons are read from an instantiated record. The guard leaves a record alone if it
        // has been instantiated already, so the loop does not depend on the state in which it
        // finds the records.
        if (!r.pRecord->IsInstantiated()) r.pRecord->Instantiate(nullptr);
        // Compares the text of the path, so the record may hold its own copy of the string.
        EXPECT_STREQ(r.pRecord->GetIcon(), kIcon) << r.pRecord->GetName();
        // EXPECT_STREQ accepts null: two null pointers are equal, and null differs from an empty
        // string. A row with false therefore demands a null second icon, and an empty path would
        // fail.
        EXPECT_STREQ(r.pRecord->GetIcon2(), r.bSecondIcon ? kIcon : nullptr) << r.pRecord->GetName();
    }
}

// Works on the object directly, without registering any types. The outcome is read from the
// reference that the call is given to fill.
TEST(EffectTypes, AColourEntryMakesNoInstance)
{
    // A plain local, not held by a node reference as the definitions in the ribbon test are.
    VnDefFilterColour entry;
    VnTNodeRef<VnSgNode> out;
    // The reference is empty before the call, so it stays null only if the call stores no node in
    // it. The other arguments are left at zero or null.
    entry.CreateInstance(out, 0, nullptr, nullptr, 0);
    EXPECT_EQ(out.Get(), nullptr);
}

// Each effect's own values, under the names its files give them and in their order: the last
// entries of its type's attribute table (what a level file is read through).
namespace
{
// Pairs a record with the tail of its attribute table. Attributes that come before the tail are
// not described by the row.
struct ValueRow
{
    // Copied when the row is built, so here too the types have to be registered first.
    VnTypeRecord* pRecord;
    // In table order, and never empty: the first name labels the failure when the record is null.
    // Held as strings so that the list can be compared directly with the one collected from the
    // table.
    std::vector<std::string> names;
};
} // namespace
// Each effect type with values of its own, and their names in the files, last in its table (read once the types
// are registered).
static std::vector<ValueRow> EffectValueRows()
{
    // Names are compared letter for letter, so spellings such as GroundRelaitve and
    // LengthMultipler must stay as the attribute table has them. The order inside a row counts,
    // the order of the rows does not. The spline tracer repeats the plain tracer's eight names
    // before its own UnitLength, because it derives from VnDefTransformNode and not from
    // VnDefSfxTracer.
    return {
        {VnDefFollowSplineNode::ms_pTypeRecord,
         {"m_uiFlags",
          "TracerCol",
          "SpeedCompensation",
          "Tracer",
          "TracerThickness",
          "TracerLength",
          "TracerColRGB",
          "TracerColA",
          "TracerMaterial",
          "SpawnInst",
          "SpawnDefUid",
          "OrientSpawnOnCurve",
          "DisableSpawnedAtEnd",
          "CleanupSpawnedAtEnd",
          "EndSpawnInst",
          "EndSpawnDefUid",
          "EndSpawnCleanup",
          "EndSpawnCleanupWait",
          "CPUidA",
          "CPUidB",
          "CPUidC",
          "CPUidD",
          "CPRandRadiusA",
          "CPRandRadiusB",
          "CPRandRadiusC",
          "CPRandRadiusD",
          "FlightTime"}},
        {VnSgFollowSplineNode::ms_pTypeRecord, {"IgnoreDefControlPoints", "CPA", "CPB", "CPC", "CPD"}},
        {VnDefSfxSwoosh::ms_pTypeRecord,
         {"Flags", "Hard_Edge", "Pulse", "Pulse_Loop", "Linear_Fade_Off", "Override_Start", "Linear_Pulse_Movement",
          "Fixed_Width", "Pulse_Position", "Pulse_Speed", "Quads", "Width", "Length", "Soft_Edge_Width", "Start_Colour",
          "End_Colour", "Pulse_Colour"}},
        {VnSgSfxSwoosh::ms_pTypeRecord, {"Length", "Start_Colour", "End_Colour", "Pulse_Start_Colour"}},
        {VnDefSfxFlare::ms_pTypeRecord,
         {"Scale", "Colour", "ColourA", "Position", "IntensityScale", "AngleScale", "MinScale", "ScreenJustify",
          "VerticalStretch", "VerticalScaleMult", "UVLeft", "UVTop", "UVRight", "UVBottom"}},
        {VnDefSfxLensFlare::ms_pTypeRecord,
         {"OriginFlare", "DirLightInf", "MaterialUid", "AngleStretchMultiplier", "AngleAlphaMultiplier",
          "AngleScaleMultiplier", "IntensityScaleMultiplier", "OriginFlareMinScale", "OriginFlareMaxScale"}},
        {VnSgSfxLensFlare::ms_pTypeRecord, {"bOcclude", "FlareScaleMultiplier", "OriginFlareScaleMultiplier"}},
        {VnDefSfxBranchedLightningNode::ms_pTypeRecord,
         {"BranchesPerBeam", "BranchLevels", "BranchLengthMultiplier", "BranchOrientToParentMultiplier",
          "BranchOrientToParent", "FadeBranches", "MinBranchGroundStrikeDist", "NumBranchNodes"}},
        {VnDefSfxSplineLightningNode::ms_pTypeRecord,
         {"NumSegments",   "StartColour", "EndColour",   "StartRGB",
          "StartA",        "EndRGB",      "EndA",        "Thickness",
          "Pinch",         "Drift",       "Jitter",      "StrikeLength",
          "StrikeFlashes", "StrikeFade",  "StrikeDelay", "StrikeDelayRandom",
          "Target0",       "Target1",     "Target2",     "Target3"}},
        {VnSgSfxSplineLightningNode::ms_pTypeRecord, {"Target0", "Target1", "Target2", "Target3"}},
        {VnSgSfxLightningNode::ms_pTypeRecord,
         {"NodeSpace", "StartPoint", "EndPoint", "StartNode", "EndNode", "NodeToTrigger", "DoWorld", "DoBloom"}},
        {VnDefSfxTracer::ms_pTypeRecord,
         {"NumPoints", "Col", "ColAlpha", "StrMaterialUid", "m_fThickness", "m_uiAlphaMode", "m_uiScaleMode",
          "HistStep"}},
        {VnDefSfxSplineTracer::ms_pTypeRecord,
         {"NumPoints", "Col", "ColAlpha", "StrMaterialUid", "m_fThickness", "m_uiAlphaMode", "m_uiScaleMode",
          "HistStep", "UnitLength"}},
        {VnSgSfxSplineTracer::ms_pTypeRecord, {"ColourMul", "LengthMultipler"}},
        {VnSgSfxPaintSplasher::ms_pTypeRecord,
         {"Target", "Brush", "Width", "Height", "Interval", "Scatter", "BrushScale", "Distance", "ColourA", "ColourB",
          "ClearAfter", "ClearColour"}},
        {VnDefSfxFountain::ms_pTypeRecord,
         {"NumStrips",     "NumPoints",      "GroundRelaitve", "GroundY",       "StartTime",
          "VelMin",        "VelMax",         "ElevMin",        "ElevMax",       "RandMul",
          "ScalerU",       "ScalerV",        "SpeedU",         "SpeedV",        "Col",
          "ColAlpha",      "StrMaterialUid", "m_fThickness",   "m_uiAlphaMode", "m_uiScaleMode",
          "StripWidthMin", "StripWidthMax"}},
        {VnSgSfxPlacer::ms_pTypeRecord, {"NodeToPlace", "InitialDelay", "Delay", "DelayRandom"}},
        {VnDefSfxArcStripNode::ms_pTypeRecord,
         {"Col", "StrMaterialUid", "m_fThickness", "m_uiAlphaMode", "m_uiScaleMode", "Target0", "Target1", "Target2",
          "Target3"}},
        {VnDefSfxScreenFlash::ms_pTypeRecord, {"FlashLength", "Colour", "ColourAlpha", "FadeStrategy"}},
        {VnDefSfxTV::ms_pTypeRecord, {"UidTrackMat"}},
        {VnDefFilterColour::ms_pTypeRecord,
         {"FilterColour", "FilterIntensity", "FilterColourRGB", "FilterColourA", "FilterIntensityRGB",
          "FilterIntensityA"}},
        {VnSgFilterHSV::ms_pTypeRecord, {"Hue", "Sat", "Val", "HSV_Bri", "Hue_Add", "Sat_Add", "Val_Add", "HSV_Con"}},
        {VnSgGammaCorrection::ms_pTypeRecord, {"MinBlackPointRange", "MinWhitePointRange"}},
        {VnSgDOF::ms_pTypeRecord, {"FocusWidthNear", "FocusWidthFar", "FocalLength", "Blurriness"}},
        {VnSgSfxHeatHaze::ms_pTypeRecord,
         {"WaveA", "SpeedA", "MagA", "OffsetA", "WaveB", "SpeedB", "MagB", "OffsetB", "Colour", "ColourRGB",
          "ColourA"}},
        {VnSgBloom::ms_pTypeRecord, {"BloomLevels", "StartLevel", "FinalBloomColourM1"}},
        {VnSgGlow::ms_pTypeRecord,
         {"GlowLevels", "StartLevel", "GlowGridSet", "GlowColour", "AccumuateGlowColour", "FinalGlowColour"}},
    };
}

// Works in two passes: the names at the end of each table, then the bit numbers of the switches in
// two of those tables. The second pass relies on the first having instantiated the records.
TEST(EffectTypes, EachEffectDeclaresItsValuesUnderTheirFileNames)
{
    // Needed before EffectValueRows() is called, for the same reason as in the tests above.
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterEffectsTypes});
    const std::vector<ValueRow> rows = EffectValueRows();
    // Each record is taken through the same steps: instantiate it, fetch its table, cut off the
    // tail, compare.
    for (const auto& r : rows) {
        // Labelled with the first expected name, because the row carries no type name and a null
        // record cannot be asked for one.
        ASSERT_NE(r.pRecord, nullptr) << r.names[0];
        // The attribute table is fetched only after this step. Records already instantiated are
        // passed over.
        if (!r.pRecord->IsInstantiated()) r.pRecord->Instantiate(nullptr);
        // The table is itself an attribute whose children are the individual values.
        const VnAttribute* pTable = r.pRecord->GetAttributes();
        ASSERT_NE(pTable, nullptr) << r.pRecord->GetName();
        // Protects the subtraction in the loop below. With 2 children and 4 names the unsigned
        // start index would wrap round to 4294967294, the loop would not run, and the failure
        // would show an empty list in place of the real cause.
        ASSERT_GE(pTable->GetChildCount(), r.names.size()) << r.pRecord->GetName();
        // Starts empty for each row, so names of one type never run into the next.
        std::vector<std::string> got;
        // Reads as many children as the row has names, counted back from the end. With 30 children
        // and the screen flash's 4 names it reads children 26 to 29.
        for (uint32_t i = pTable->GetChildCount() - static_cast<uint32_t>(r.names.size()); i < pTable->GetChildCount();
             ++i)
            got.push_back(pTable->GetChild(i)->GetName().GetCStr());
        // Compares length, order and spelling at once. An attribute appended to a type without its
        // name being added to the row shifts the window by one and fails; one added ahead of the
        // window goes unnoticed.
        EXPECT_EQ(got, r.names) << r.pRecord->GetName();
    }
    // The switches are these bits of their flags: the follow-spline's, and the swoosh's in their order
    // (bit 3 fades linearly, bit 6 holds the width).
    const VnAttribute* pFollow = VnDefFollowSplineNode::ms_pTypeRecord->GetAttributes();
    // Both tables are fetched after the loop on purpose: the follow-spline and the swoosh each
    // have a row there, so their records have been instantiated and their tables found not null.
    // Without those rows this code would have to do both itself.
    const VnAttribute* pSwoosh = VnDefSfxSwoosh::ms_pTypeRecord->GetAttributes();
    // The constant is a mask while the attribute stores a bit number: 1u << 3 is 8, which goes
    // with the 3 in the Linear_Fade_Off row below.
    EXPECT_EQ(VN_SWOOSH_LINEAR_FADE_OFF, 1u << 3);
    // Likewise 1u << 6 is 64, matching bit 6 of Fixed_Width.
    EXPECT_EQ(VN_SWOOSH_FIXED_WIDTH, 1u << 6);
    const struct
    {
        // The table to search, as the rows mix switches of two types.
        const VnAttribute* pTable;
        const char* pcName;
        // Counted from 0 at the lowest bit. For the follow-spline this is not the order of the
        // names in its table: SpeedCompensation is declared before Tracer, yet has bit 2 while
        // Tracer has bit 0.
        int iBit;
    } bits[] = {
        {pFollow, "Tracer", 0},
        {pFollow, "SpawnInst", 1},
        {pFollow, "SpeedCompensation", 2},
        {pFollow, "DisableSpawnedAtEnd", 3},
        {pFollow, "CleanupSpawnedAtEnd", 4},
        {pFollow, "EndSpawnInst", 5},
        {pFollow, "EndSpawnCleanup", 6},
        {pFollow, "OrientSpawnOnCurve", 7},
        {pSwoosh, "Hard_Edge", 0},
        {pSwoosh, "Pulse", 1},
        {pSwoosh, "Pulse_Loop", 2},
        {pSwoosh, "Linear_Fade_Off", 3},
        {pSwoosh, "Override_Start", 4},
        {pSwoosh, "Linear_Pulse_Movement", 5},
        {pSwoosh, "Fixed_Width", 6},
    };
    // Two switches with their bits exchanged would still pass the name check above; this loop is
    // what tells them apart.
    for (const auto& b : bits) {
        // Looks the switch up by name, so its position in the table does not matter here.
        const VnAttribute* a = b.pTable->FindChild(b.pcName);
        // Fatal, since the bit number is read through this pointer on the next line.
        ASSERT_NE(a, nullptr) << b.pcName;
        EXPECT_EQ(a->GetBitIndex(), b.iBit) << b.pcName;
    }
}

// The fountain, both tracers and the arc strip store their ribbon's look under
// the same four names, each reaching that effect's own member; a material
// definition dropped on the fountain or a tracer becomes its material under its
// name, and any other node is refused, leaving both as they were.
TEST(EffectTypes, RibbonLooksReachTheirOwnMembersAndTakeOnlyADroppedMaterial)
{
    // The material types are registered as well, because the second half of the test creates a
    // material definition to drop.
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterRenderMaterialsTypes, VnRegisterEffectsTypes});
    // Live nodes are needed, since the offsets are measured on real objects and the drops change
    // their members.
    VnTNodeRef<VnDefSfxFountain> fountain(new VnDefSfxFountain());
    VnTNodeRef<VnDefSfxTracer> tracer(new VnDefSfxTracer());
    VnTNodeRef<VnDefSfxSplineTracer> spline(new VnDefSfxSplineTracer());
    // Serves twice: as the fourth ribbon to measure, and later as the node that is not a material.
    VnTNodeRef<VnDefSfxArcStripNode> arc(new VnDefSfxArcStripNode());
    const struct
    {
        VnTypeRecord* pRecord;
        // The same object as pLook, seen through another base. It gives the starting point of the
        // offsets and receives the dropped nodes.
        VnDefNode* pDef;
        // The part that holds the look. The conversion from the effect's pointer adjusts the
        // address, so this may differ from pDef though both belong to one node.
        VnSfxRibbonLook* pLook;
    } rows[] = {{VnDefSfxFountain::ms_pTypeRecord, fountain.Get(), fountain.Get()},
                {VnDefSfxTracer::ms_pTypeRecord, tracer.Get(), tracer.Get()},
                {VnDefSfxSplineTracer::ms_pTypeRecord, spline.Get(), spline.Get()},
                {VnDefSfxArcStripNode::ms_pTypeRecord, arc.Get(), arc.Get()}};
    // Measures all four effects separately, because the look may lie at a different distance from
    // the start of each class.
    for (const auto& r : rows) {
        ASSERT_NE(r.pRecord, nullptr);
        if (!r.pRecord->IsInstantiated()) r.pRecord->Instantiate(nullptr);
        const VnAttribute* pTable = r.pRecord->GetAttributes();
        ASSERT_NE(pTable, nullptr) << r.pRecord->GetName();
        // Where a member lies from the start of the node: where a loaded value is written.
        const auto at = [&r](const void* pMember) {
            // Both addresses are turned into char pointers so that the difference is in bytes. The
            // cast to VnObjectBase comes first, so that the count begins at that base and not at
            // the look. If the look lay 200 bytes into the node and the thickness 40 bytes into
            // the look, the result would be 240.
            return reinterpret_cast<const char*>(pMember) -
                   reinterpret_cast<const char*>(static_cast<VnObjectBase*>(r.pDef));
        };
        // Built anew for each effect from its live object, so no offset is written down as a
        // number and a change in class layout needs no change here.
        const struct
        {
            const char* pcName;
            // Signed, as the difference of two pointers is.
            intptr_t iOffset;
        } want[] = {{"StrMaterialUid", at(&r.pLook->StrMaterialUid)},
                    {"m_fThickness", at(&r.pLook->m_fThickness)},
                    {"m_uiAlphaMode", at(&r.pLook->m_uiAlphaMode)},
                    {"m_uiScaleMode", at(&r.pLook->m_uiScaleMode)}};
        for (const auto& w : want) {
            // The same four names are looked up in each table; what differs between the effects is
            // the offset found under them.
            const VnAttribute* pAttr = pTable->FindChild(w.pcName);
            ASSERT_NE(pAttr, nullptr) << r.pRecord->GetName() << " " << w.pcName;
            // Fails if the table counts from the look instead of the node, or if two of the names
            // are attached to each other's members.
            EXPECT_EQ(pAttr->GetMemberOffset(), w.iOffset) << r.pRecord->GetName() << " " << w.pcName;
        }
    }

    // One material is dropped on both effects in turn, so both end up referring to the same node.
    VnTNodeRef<VnDefMaterialNode> brick(new VnDefMaterialNode());
    // The name has to be set before the drop, because the effect is expected to take it over as
    // its material name.
    brick->SetName("Brick");
    // Copies the first two rows, the fountain and the tracer, so the order of the rows above
    // matters here. The copies hold pointers, and the changes therefore reach the real nodes.
    for (const auto& r : {rows[0], rows[1]}) {
        // A name set beforehand makes a refusal visible: had the field been empty, a drop that
        // cleared it would look the same as one that left it alone.
        r.pLook->StrMaterialUid = "Stone";
        // The arc strip is a definition and has a ribbon look of its own, so neither of these is
        // enough for a node to be accepted.
        r.pDef->AssignNode(arc.Get()); // not a material
        EXPECT_STREQ(r.pLook->StrMaterialUid.GetCStr(), "Stone") << r.pRecord->GetName();
        // The material reference was empty before the refused drop and must still be so; the name
        // and the reference are checked apart because a drop sets both.
        EXPECT_EQ(r.pLook->m_material.Get(), nullptr) << r.pRecord->GetName();
        // Comes after the refused drop, which also shows that a refusal does not keep the next
        // drop from being taken.
        r.pDef->AssignNode(brick.Get());
        // The dropped node's name replaces Stone, so the name and the reference agree after the
        // drop.
        EXPECT_STREQ(r.pLook->StrMaterialUid.GetCStr(), "Brick") << r.pRecord->GetName();
        // Compares the node itself, as a name alone would not show that the reference had been
        // set.
        EXPECT_EQ(r.pLook->m_material.Get(), brick.Get()) << r.pRecord->GetName();
    }
    // The fountain keeps what was dropped without looking the name up.
    EXPECT_EQ(fountain->GetMaterial(), brick.Get());
}

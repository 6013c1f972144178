/*
 * Turns decoded particle headers into definitions, makes live nodes from them, and simulates and
 * draws the particles as camera-facing quads. A header's CreateDefNode fills a definition;
 * creating a system instance then links its shapes to the emitters and fields whose definitions
 * name them. The emitter's Step advances the spawn rate, and the shape's Step uses it to age, move
 * and spawn particles in a ring buffer before fields and curves act on them. Render reads that
 * ring and writes the quads. System and members hold plain pointers to each other, which the
 * removal methods and ForgetAll cut.
 */
#include "particles/buffered/imported/VnMayaParticleNodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"
#include "particles/buffered/VnVParticleAttributes.h"
#include "particles/buffered/VnVParticleBufferedEntityBatch.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleVectors.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"

namespace VnMayaArea
{
const char* const kSystemIcon = "Icons/VnMayaParticleSystemNode.bmp";
const char* const kEmitterIcon = "Icons/VnMayaParticleEmitterNode.bmp";
const char* const kParticleIcon = "Icons/VnMayaParticleNode.bmp";
const char* const kFieldIcon = "Icons/VnMayaParticleFieldNode.bmp";
// The float epsilon. Depending on the place it bounds a spread, a number of particles to spawn or
// a squared distance.
constexpr float kEpsilon = 1.1920929e-7f;
// Degrees to radians. Definitions give angles and rotation speeds in degrees, while a particle
// carries radians.
constexpr float kDegrees = 0.017453292f;

// The top byte is the alpha, as Step treats it, so each palette entry starts out opaque.
const uint32_t kPalette1[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
const uint32_t kPalette2[] = {0xFFFFE600u, 0xFFFF8500u, 0xFFFF2600u};
const uint32_t kPalette3[] = {0xFFFF00FFu, 0xFFBD00FFu, 0xFF4B87FFu};
const uint32_t kPalette4[] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u};
const uint32_t kPalette5[] = {0xFFFF0000u, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FF00u,
                              0xFF6600CCu, 0xFFFF6600u, 0xFF007AF5u};
// By a shape's "palette" number: 0 (none) draws white.
const std::span<const uint32_t> kPalettes[] = {{}, kPalette1, kPalette2, kPalette3, kPalette4, kPalette5};

// Emit takes the result as 0 to 1, and 2 * U() - 1 as -1 to 1. Each call is a new draw, so
// reordering calls changes which value goes where.
float U() { return VnVParticleRandomFloat01(); }

// The name is compared without regard to case, the first match wins and unnamed tracks are passed
// over. A null node simply has no tracks.
const VnAttributeTrack* FindTrack(const VnNodeBase* pNode, const char* pcName)
{
    for (const VnAttributeTrack* p = pNode ? pNode->GetAttributeTracks() : nullptr; p; p = p->GetNext())
        if (p->GetName() && VnStricmp(p->GetName(), pcName) == 0) return p;
    return nullptr;
}

// The definitions a node names in its "ParticleNodeCount" and "ParticleNodeNames"
// data: the count (a fixed whole number) and the names (one text, separated by
// ';'). Never more names than the text holds, whatever the count says.
std::vector<VnNodeBase*> NamedDefinitions(const VnNodeBase* pDef)
{
    std::vector<VnNodeBase*> out;
    const VnAttributeTrack* pCount = FindTrack(pDef, "ParticleNodeCount");
    const VnAttributeTrack* pNames = FindTrack(pDef, "ParticleNodeNames");
    if (!pCount || !pNames || !pCount->GetCurrentValue()) return out;
    uint32_t uiCount = 0;
    std::memcpy(&uiCount, pCount->GetCurrentValue(), sizeof(uiCount));
    const std::string text = pNames->GetText().GetCStr() ? pNames->GetText().GetCStr() : "";
    size_t uiAt = 0;
    VnMayaParticleManager* pManager = VnMayaParticleManager::GetInstance();
    // The second condition ends the loop when the text is used up: for "a;b" and a count of 5,
    // uiAt goes 0, 2, 4, and 4 is past the length of 3.
    for (uint32_t i = 0; i < uiCount && uiAt <= text.size(); ++i) {
        size_t uiEnd = text.find(';', uiAt);
        if (uiEnd == std::string::npos) uiEnd = text.size();
        const std::string name = text.substr(uiAt, uiEnd - uiAt);
        uiAt = uiEnd + 1;
        VnNodeRef found;
        if (pManager) pManager->FindDefNodeByName(found, name.c_str());
        // A name that was not found enters the list as null, at most once, so callers must test
        // each entry. A definition named twice is also listed once.
        if (std::find(out.begin(), out.end(), found.Get()) == out.end()) out.push_back(found.Get());
    }
    return out;
}

bool ClockPaused() { return VnSeams::Time().IsPaused(); }
} // namespace VnMayaArea

// ---------------------------------------------------------------------------
// Curves

float VnMayaCurve::Scalar(float t) const
{
    // Linear between keys, and held at the first and last value outside them. With keys 0.2 -> 1
    // and 0.6 -> 3, t = 0.3 gives f = 0.25 and the result 1.5.
    const size_t n = times.size();
    if (n == 0) return 0.0f;
    // The stored words are the bits of floats, so they are copied over rather than converted as
    // numbers.
    auto value = [this](size_t k) {
        float f;
        std::memcpy(&f, &values[k], sizeof(f));
        return f;
    };
    if (t <= times[0]) return value(0);
    for (size_t k = 0; k + 1 < n; ++k) {
        if (t < times[k + 1]) {
            const float span = times[k + 1] - times[k];
            const float f = span > 0.0f ? (t - times[k]) / span : 0.0f;
            return value(k) + (value(k + 1) - value(k)) * f;
        }
    }
    return value(n - 1);
}

// Interpolates each 8-bit channel of the low 24 bits by itself, so no channel carries into its
// neighbour. The top byte of the result is 0, which lets Step merge it with the particle's alpha.
uint32_t VnMayaCurve::Colour(float t) const
{
    const size_t n = times.size();
    if (n == 0) return 0;
    size_t k = 0;
    while (k + 1 < n && t >= times[k + 1]) ++k;
    // At or before the first key the first value holds, and from the last key on the last one. A
    // curve of one key ends here for any t.
    if (k + 1 >= n || t <= times[0]) return values[t <= times[0] ? 0 : n - 1] & 0xFFFFFFu;
    const float span = times[k + 1] - times[k];
    const float f = span > 0.0f ? (t - times[k]) / span : 0.0f;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float a = static_cast<float>((values[k] >> shift) & 0xFFu);
        const float b = static_cast<float>((values[k + 1] >> shift) & 0xFFu);
        // The 0.5 rounds to the nearest step: halfway from 0 to 255 is 127.5 and becomes 128,
        // where plain truncation would give 127.
        out |= static_cast<uint32_t>(a + (b - a) * f + 0.5f) << shift;
    }
    return out;
}

// Finds its keys as Colour does, but the whole word is one number. The decoder admits 0 to 255
// only and interpolation stays between two keys, so the result fits a byte: 255 to 0 at a quarter
// of the way gives 191. Without keys the particle is opaque.
uint32_t VnMayaCurve::Alpha(float t) const
{
    const size_t n = times.size();
    if (n == 0) return 255;
    size_t k = 0;
    while (k + 1 < n && t >= times[k + 1]) ++k;
    if (k + 1 >= n || t <= times[0]) return values[t <= times[0] ? 0 : n - 1];
    const float span = times[k + 1] - times[k];
    const float f = span > 0.0f ? (t - times[k]) / span : 0.0f;
    const float a = static_cast<float>(values[k]);
    const float b = static_cast<float>(values[k + 1]);
    return static_cast<uint32_t>(a + (b - a) * f + 0.5f);
}

// ---------------------------------------------------------------------------
// Manager and headers

VnMayaParticleManager::VnMayaParticleManager() { SetName("VnMayaParticleManager"); }

// The shared pointer is cleared only by the manager it points to, so destroying another one leaves
// it intact.
VnMayaParticleManager::~VnMayaParticleManager()
{
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

// Gives a new definition what all the header kinds share, and adds it to the manager's list if
// there is a manager. The kinds' own values are copied by the callers afterwards, before OnLoaded.
void VnDefMayaParticleSystemNodeHeader::FillDefinition(VnDefTransformNode* pDefinition, bool bMarkChanged)
{
    pDefinition->SetBaseFlags(pDefinition->GetBaseFlags() | m_uiBaseFlags);
    // A marked definition takes the header's extended flags without the engine-owned bits and is
    // flagged as having a changed transform. The system passes false and leaves its flags to
    // GiveExtFlags.
    if (bMarkChanged)
        pDefinition->SetExtFlags(pDefinition->GetExtFlags() | (m_uiExtFlags & ~VN_EF_ENGINE_OWNED) |
                                 VN_EF_TRANSFORM_CHANGED);
    else
        GiveExtFlags(*pDefinition);
    if (!m_name.IsEmpty()) pDefinition->SetName(m_name.GetCStr());
    if (!m_tag.IsEmpty()) pDefinition->SetTag(m_tag.GetCStr());
    if (VnManagerBase* pManager = VnMayaParticleManager::ms_pInstance) pManager->AddDefNodeLast(pDefinition);
    AttachNode(pDefinition);
    // The flags were merged in above, before the node was attached. Here they are set outright, so
    // the definition ends up with exactly the stored ones, whatever bits it had before.
    pDefinition->SetBaseFlags(m_uiBaseFlags);
    pDefinition->m_uiVnDefTransformFlags = m_uiTransformFlags;
    pDefinition->m_iAnimatorControlChannelIndex = m_iAnimatorChannel;
    pDefinition->m_LocalToWorld = m_LocalMatrix;
}

// OnLoaded comes last, when the definition is complete, and its result is the method's. The local
// reference holds the node until then.
int VnDefMayaParticleSystemNodeHeader::CreateDefNode()
{
    VnTNodeRef<VnDefMayaParticleSystemNode> def(new VnDefMayaParticleSystemNode());
    FillDefinition(def, false);
    return def->OnLoaded();
}

int VnDefMayaEmitterHeader::CreateDefNode()
{
    VnTNodeRef<VnDefMayaEmitterNode> def(new VnDefMayaEmitterNode());
    FillDefinition(def, true);
    // Reads word i as the float whose bits it holds. Word i stood at offset 276 + 4 * i of the
    // header, so f(14) is the value from 332.
    auto f = [this](int i) {
        float v;
        std::memcpy(&v, &m_auiWords[i], sizeof(v));
        return v;
    };
    def->m_vDirection = m_vDirection;
    std::copy(std::begin(m_aBoxes), std::end(m_aBoxes), def->m_aBoxes);
    def->m_uiKind = m_uiKind;
    def->m_uiVolumeShape = m_auiWords[0]; // 276
    def->rate = f(1);                     // 280
    def->m_fSpeedMin = f(2);
    def->m_fSpeedMax = f(3);
    def->m_fSpread = f(4);
    def->m_fAroundAxis = f(5);        // 296
    def->m_fAwayFromCentre = f(7);    // 304
    def->m_fAlongAxis = f(8);         // 308
    def->m_fAwayFromAxis = f(9);      // 312
    def->m_fRandomDirection = f(10);  // 316
    def->m_fDirectionalSpeed = f(11); // 320
    def->m_fScrollU = f(14);          // 332
    def->m_fScrollV = f(15);          // 336
    def->LoopBlindDataAnims = m_uiLoop;
    return def->OnLoaded();
}

int VnDefMayaParticleFieldHeader::CreateDefNode()
{
    VnTNodeRef<VnDefMayaParticleFieldNode> def(new VnDefMayaParticleFieldNode());
    FillDefinition(def, true);
    // Header and definition share this base, so the assignment copies the whole set at once and a
    // value added to the base travels without a change here.
    static_cast<VnMayaParticleFieldValues&>(*def) = *this;
    return def->OnLoaded();
}

int VnDefMayaParticleHeader::CreateDefNode()
{
    VnTNodeRef<VnDefMayaParticleNode> def(new VnDefMayaParticleNode());
    FillDefinition(def, true);
    // Carries the shape's shared values over in one go, the curves and the material index
    // included. The index becomes a material only later, in OnFileLinked.
    static_cast<VnMayaParticleShapeValues&>(*def) = *this;
    return def->OnLoaded();
}

// ---------------------------------------------------------------------------
// Definitions

void VnDefMayaParticleSystemNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    VnVParticleAttr::Icons(ms_pTypeRecord, VnMayaArea::kSystemIcon);
}

int VnDefMayaParticleSystemNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                VnSgNode* pParent, int iCreateChildren)
{
    // Linking waits until the instance has been made, because it matches members against each
    // other and can join only those that are already in the system's lists.
    VnMakeInstance<VnSgMayaParticleSystemNode>(*this, out, uiKey, pcName, pParent, iCreateChildren)->LinkNodes();
    return 1;
}

void VnDefMayaEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!DeclareOwn(ms_pTypeRecord, pTable, VnMayaArea::kEmitterIcon)) return;
    // OnInit looks for a track of the same name, "rate", so the two must be changed together.
    Member(pTable, "rate", VN_ATTR_FLOAT, &rate, 100000);
    Member(pTable, "LoopBlindDataAnims", kSwitch, &LoopBlindDataAnims);
}

void VnDefMayaParticleFieldNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    VnVParticleAttr::Icons(ms_pTypeRecord, VnMayaArea::kFieldIcon);
}

int VnDefMayaParticleFieldNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                               VnSgNode* pParent, int iCreateChildren)
{
    VnMayaParticleFieldValues& values =
        *VnMakeInstance<VnSgMayaParticleFieldNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    // The instance gets its own copy of the values, and Apply works from that copy without going
    // back to the definition.
    values = *this;
    return 1;
}

void VnDefMayaParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    using namespace VnVParticleAttr;
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!DeclareOwn(ms_pTypeRecord, pTable, VnMayaArea::kParticleIcon)) return;
    // The imported kind has no "No Override" entry: its lists start at 0.
    Choices(Member(pTable, "RenderList", kSignedChoice, &RenderList, 34), kRenderListChoices + 1,
            kRenderListChoiceCount - 1);
}

// Makes all layers of the shape's material read coordinate set 0, because Render writes only that
// set. Render calls it each time; once the material is replaced, the test below finds a single set
// and returns.
void VnDefMayaParticleNode::UseSingleCoordinateSet()
{
    auto* pMaterial = VnNodeAs<VnDefMaterialNode>(m_Material.Get());
    if (!pMaterial) return;
    // A layer's coordinate set is bits 12 to 15 of its state word.
    constexpr uint32_t kSetBits = 0xF000u;
    // One bit for each set in use by a layer that has a kind.
    uint32_t uiSets = 0;
    for (uint32_t i = 0; i < pMaterial->GetLayerCount(); ++i) {
        const VnMaterialTextureLayer& layer = pMaterial->GetLayer(i);
        if (layer.GetKind() != VN_LAYER_KIND_NONE) uiSets |= 1u << ((layer.m_uiState & kSetBits) >> 12);
    }
    // Zero when at most one bit is set. Sets 0 and 2 give 5, and 5 & 4 = 4 leads to the copy; set
    // 1 alone gives 2, and 2 & 1 = 0 leaves the material alone.
    if ((uiSets & (uiSets - 1u)) == 0) return;
    // The change goes into a copy, so other users of the material keep their layers. If no copy
    // can be made, the shape stays with the material it has.
    VnTNodeRef<VnDefMaterialNode> copy = pMaterial->Clone();
    if (!copy) return;
    const std::string name = std::string(VnGetPathLeaf(pMaterial->GetNameOrNoName())) + "_dup_single_UVStream";
    copy->SetName(name.c_str());
    for (uint32_t i = 0; i < copy->GetLayerCount(); ++i) copy->GetLayer(i).m_uiState &= ~kSetBits;
    m_Material = copy.Get();
}

// Resolves the material index against the definitions of the file. A negative index means no
// material and is not logged; an index past the list or at an empty entry is. In both cases
// m_Material stays empty and Render skips the shape.
void VnDefMayaParticleNode::OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName)
{
    m_Material.Release();
    if (m_iMaterialIndex < 0) return;
    const auto i = static_cast<size_t>(m_iMaterialIndex);
    VnNodeBase* pFound = i < rChunkDefinitions.size() ? rChunkDefinitions[i].Get() : nullptr;
    if (!pFound) {
        VnLog("Binary node file \"%s\": particle shape \"%s\" names material %d, which the file does not hold; it "
              "is not drawn.",
              pcFileName ? pcFileName : "", GetNameOrNoName(), m_iMaterialIndex);
        return;
    }
    m_Material = pFound;
}

// ---------------------------------------------------------------------------
// System instance

VnSgMayaParticleSystemNode::~VnSgMayaParticleSystemNode() { ForgetAll(); }

void VnSgMayaParticleSystemNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    VnVParticleAttr::Icons(ms_pTypeRecord, VnMayaArea::kSystemIcon);
}

// Ignores null and duplicates and keeps the order of joining, which is the order in which members
// are linked and triggered.
template <class T>
static void AddOnce(std::vector<T*>& list, T* p)
{
    if (p && std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
}

// Does nothing when the pointer is not in the list, so removing twice does no harm.
template <class T>
static void RemoveFrom(std::vector<T*>& list, T* p)
{
    auto it = std::find(list.begin(), list.end(), p);
    if (it != list.end()) list.erase(it);
}

void VnSgMayaParticleSystemNode::AddEmitter(VnSgMayaEmitterNode* p)
{
    AddOnce(m_Emitters, p);
    // A new member may be named by, or may name, one that is already there, so the next LinkNodes
    // has to resolve the names again.
    m_bLinksDirty = 1;
}
void VnSgMayaParticleSystemNode::AddParticleNode(VnSgMayaParticleNode* p)
{
    AddOnce(m_ParticleNodes, p);
    m_bLinksDirty = 1;
}
void VnSgMayaParticleSystemNode::AddField(VnSgMayaParticleFieldNode* p) { AddOnce(m_Fields, p); }
// Shapes fed by this emitter lose their pointer to it as well. Their Step and Render test it for
// null, and a stale one would lead them into a destroyed node.
void VnSgMayaParticleSystemNode::RemoveEmitter(VnSgMayaEmitterNode* p)
{
    RemoveFrom(m_Emitters, p);
    for (VnSgMayaParticleNode* pShape : m_ParticleNodes)
        if (pShape->m_pEmitter == p) pShape->m_pEmitter = nullptr;
}
void VnSgMayaParticleSystemNode::RemoveParticleNode(VnSgMayaParticleNode* p) { RemoveFrom(m_ParticleNodes, p); }
// The shapes' groups must let go of the field too, since Step calls Apply through them without
// asking the system.
void VnSgMayaParticleSystemNode::RemoveField(VnSgMayaParticleFieldNode* p)
{
    RemoveFrom(m_Fields, p);
    for (VnSgMayaParticleNode* pShape : m_ParticleNodes)
        for (auto& group : pShape->m_aFieldGroups) RemoveFrom(group, p);
}

// Matches by definition, so each shape made from a named definition is linked. If two emitters
// name the same shape, the later one in the list wins. Links from an earlier pass are not cleared
// first.
void VnSgMayaParticleSystemNode::LinkNodes()
{
    if (!m_bLinksDirty) return;
    m_bLinksDirty = 0;
    for (VnSgMayaEmitterNode* pEmitter : m_Emitters)
        for (VnNodeBase* pDef : VnMayaArea::NamedDefinitions(pEmitter->GetDefinition()))
            for (VnSgMayaParticleNode* pShape : m_ParticleNodes)
                if (pDef && pShape->GetDefinition() == pDef) pShape->m_pEmitter = pEmitter;
    // A shape can have several fields. AddField drops repeats, so linking again does not make a
    // field act twice.
    for (VnSgMayaParticleFieldNode* pField : m_Fields)
        for (VnNodeBase* pDef : VnMayaArea::NamedDefinitions(pField->GetDefinition()))
            for (VnSgMayaParticleNode* pShape : m_ParticleNodes)
                if (pDef && pShape->GetDefinition() == pDef) pShape->AddField(pField);
}

int VnSgMayaParticleSystemNode::Trigger()
{
    // Walks a copy of each list, so a member that joins or leaves during its own Trigger does not
    // upset the loop.
    for (VnSgMayaEmitterNode* p : std::vector<VnSgMayaEmitterNode*>(m_Emitters)) p->Trigger();
    for (VnSgMayaParticleNode* p : std::vector<VnSgMayaParticleNode*>(m_ParticleNodes)) p->Trigger();
    for (VnSgMayaParticleFieldNode* p : std::vector<VnSgMayaParticleFieldNode*>(m_Fields)) p->Trigger();
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    return 1;
}

// The system's own flags go off at once, whereas an emitter only notes the stop and clears its
// flags when its particles are gone.
int VnSgMayaParticleSystemNode::StopTrigger()
{
    for (VnSgMayaEmitterNode* p : std::vector<VnSgMayaEmitterNode*>(m_Emitters)) p->StopTrigger();
    for (VnSgMayaParticleNode* p : std::vector<VnSgMayaParticleNode*>(m_ParticleNodes)) p->StopTrigger();
    for (VnSgMayaParticleFieldNode* p : std::vector<VnSgMayaParticleFieldNode*>(m_Fields)) p->StopTrigger();
    ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    return 1;
}

// Members may outlive the system, so their pointer back to it is cleared before the lists are. A
// second call, from the destructor after Cleanup, finds the lists empty.
void VnSgMayaParticleSystemNode::ForgetAll()
{
    for (VnSgMayaEmitterNode* p : m_Emitters) p->m_pSystem = nullptr;
    for (VnSgMayaParticleNode* p : m_ParticleNodes) p->m_pSystem = nullptr;
    for (VnSgMayaParticleFieldNode* p : m_Fields) p->m_pSystem = nullptr;
    m_Emitters.clear();
    m_ParticleNodes.clear();
    m_Fields.clear();
}

void VnSgMayaParticleSystemNode::Cleanup()
{
    // The members are let go before the base class cleans up.
    ForgetAll();
    VnSgTransformNode::Cleanup();
}

// ---------------------------------------------------------------------------
// Emitter instance

bool VnMayaTrackPlayer::Advance(float fDt)
{
    // The result says whether fValue can be used. Without keys it is false, and the emitter keeps
    // the rate of its definition.
    if (!pTrack || pTrack->GetKeyCount() == 0) return false;
    const uint32_t n = pTrack->GetKeyCount();
    auto keyValue = [this](uint32_t k) {
        float f;
        std::memcpy(&f, pTrack->GetKeyValue(k), sizeof(f));
        return f;
    };
    // One key: a constant.
    if (n < 2) {
        fValue = keyValue(0);
        return true;
    }
    if (!bPlaying) return true;
    const float fDuration = pTrack->GetDuration();
    // A negative step cannot take the time below the start of the track.
    fTime = std::max(0.0f, fTime + fDt);
    if (fDuration > 0.0f && fTime > fDuration) {
        if (bLoop) {
            // Keeps the overshoot, so the loop does not drift: with a duration of 2, time 2.5
            // becomes 0.5.
            fTime = std::fmod(fTime, fDuration);
        } else {
            // The player stays stopped until Reset sets bPlaying again. fValue keeps the result of
            // the previous call and is still reported as usable.
            bPlaying = false;
            return true;
        }
    }
    // The search goes on from the key of the last call, which is usually the right one or next to
    // it. It is held to n - 2 so that key k + 1 exists; the first loop walks back after a wrap,
    // the second forward.
    uint32_t k = std::min(uiKey, n - 2);
    while (k > 0 && pTrack->GetKeyTime(k) > fTime) --k;
    while (k + 2 < n && pTrack->GetKeyTime(k + 1) <= fTime) ++k;
    uiKey = k;
    const float t0 = pTrack->GetKeyTime(k);
    const float t1 = pTrack->GetKeyTime(k + 1);
    // Two keys at the same time give 1, the later value, instead of a division by zero. The clamp
    // holds the end values when the time lies outside the pair.
    const float f = t1 > t0 ? std::clamp((fTime - t0) / (t1 - t0), 0.0f, 1.0f) : 1.0f;
    fValue = keyValue(k) + (keyValue(k + 1) - keyValue(k)) * f;
    return true;
}

VnSgMayaEmitterNode::~VnSgMayaEmitterNode() { LeaveSystem(); }

void VnSgMayaEmitterNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    VnVParticleAttr::Icons(ms_pTypeRecord, VnMayaArea::kFieldIcon);
}

VnDefMayaEmitterNode* VnSgMayaEmitterNode::GetEmitterDefinition() const
{
    return VnNodeAs<VnDefMayaEmitterNode>(GetDefinition());
}

// Takes the starting boxes and the rate from the definition and looks up the rate track once, for
// Step to play. Without a definition the rate is 0 and there is no track.
int VnSgMayaEmitterNode::OnInit()
{
    VnSgMayaSystemMember::OnInit();
    const VnDefMayaEmitterNode* pDef = GetEmitterDefinition();
    if (pDef) std::copy(std::begin(pDef->m_aBoxes), std::end(pDef->m_aBoxes), m_aBoxes);
    m_fTime = 0.0f;
    m_bInitialised = 1;
    m_bStopping = 0;
    m_RateTrack.bLoop = pDef && (pDef->LoopBlindDataAnims & 1u);
    m_fRate = pDef ? pDef->rate : 0.0f;
    m_RateTrack.pTrack = VnMayaArea::FindTrack(pDef, "rate");
    return 1;
}

int VnSgMayaEmitterNode::Reset()
{
    const VnDefMayaEmitterNode* pDef = GetEmitterDefinition();
    if (!pDef) return 1;
    m_bStopping = 0;
    m_fTime = 0.0f;
    m_fRate = pDef->rate;
    m_bWaitForEmpty = 0;
    // Rewinds the rate track and starts it again if it had run out. The track itself, found in
    // OnInit, stays.
    m_RateTrack.fTime = 0.0f;
    m_RateTrack.uiKey = 0;
    m_RateTrack.fValue = 0.0f;
    m_RateTrack.bPlaying = true;
    return VnSgTransformNode::Reset();
}

void VnSgMayaEmitterNode::Update()
{
    // A paused clock stops the emitter completely: neither its time nor its rate track moves on.
    if (VnMayaArea::ClockPaused()) return;
    Step(GetDeltaTime());
}

void VnSgMayaEmitterNode::Step(float fDt)
{
    const VnDefMayaEmitterNode* pDef = GetEmitterDefinition();
    if (!pDef) return;
    // Entries 2 and 3 keep the box as it was before this step, since a shape's Step may then write
    // a new one into 0 and 1.
    m_aBoxes[2] = m_aBoxes[0];
    m_aBoxes[3] = m_aBoxes[1];
    m_fTime += fDt;
    // Read anew in each step, so a change to the definition's loop switch acts on a running
    // emitter.
    m_RateTrack.bLoop = (pDef->LoopBlindDataAnims & 1u) != 0;
    // While a track has keys, its value replaces the definition's rate.
    if (m_RateTrack.Advance(fDt)) m_fRate = m_RateTrack.fValue;
    // After a stop the emitter stays on until the last particle has died. The first shape that
    // still has live ones ends the check for this step, and the next step starts it over.
    if (m_bWaitForEmpty) {
        for (VnSgNode* p = GetFirstChild(); p; p = p->GetNextSibling()) {
            auto* pShape = VnNodeAs<VnSgMayaParticleNode>(p);
            if (pShape && pShape->GetLiveCount() > 0) return;
        }
        // The particle shapes fed from elsewhere in the system count too.
        if (m_pSystem)
            for (VnSgMayaParticleNode* pShape : m_pSystem->m_ParticleNodes)
                if (pShape->m_pEmitter == this && pShape->GetLiveCount() > 0) return;
        ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
        m_bWaitForEmpty = 0;
    }
}

int VnSgMayaEmitterNode::Trigger()
{
    // Reset also clears the two stop flags, so a trigger during the wait for the last particles
    // cancels the stop.
    Reset();
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    return 1;
}

// Only leaves notes. m_bStopping keeps the shapes' Step from spawning, and m_bWaitForEmpty lets
// the emitter's Step switch it off once no live particle is left.
int VnSgMayaEmitterNode::StopTrigger()
{
    m_bStopping = 1;
    m_bWaitForEmpty = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Field instance

VnSgMayaParticleFieldNode::~VnSgMayaParticleFieldNode() { LeaveSystem(); }

void VnSgMayaParticleFieldNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    VnVParticleAttr::Icons(ms_pTypeRecord, VnMayaArea::kFieldIcon);
}

// Changes velocities only. The shape's Step moves particles before it calls this, so the effect on
// their position shows in the next step. It may be called with n = 0, for the empty second part of
// a ring that does not wrap.
void VnSgMayaParticleFieldNode::Apply(VnMayaParticle* p, uint32_t n, float fDt) const
{
    const float M = m_fMultiplier * m_fMagnitude;
    const VnMatrix44& world = GetUpdateWorldMatrix();
    const VnVector4 c = world.vTran;
    switch (m_uiKind) {
    case 1: {
        if (M * fDt == 0.0f) return;
        // The direction is used as it stands, with its length and without the node's rotation. For
        // (0, -1, 0), M = 10 and a step of 0.1, each velocity loses 1 in y.
        const VnVector4 g = m_vDirection * (fDt * M);
        for (uint32_t i = 0; i < n; ++i) p[i].velocity += VnVector4(g.x, g.y, g.z, 0.0f);
        return;
    }
    case 2: {
        if (M * fDt == 0.0f) return;
        // Here the direction turns with the node. It is normalised below, so neither its length
        // nor the node's scale adds to the strength, which is M alone.
        VnVector4 g = world.vRowX * m_vDirection.x + world.vRowY * m_vDirection.y + world.vRowZ * m_vDirection.z;
        g.w = 0.0f;
        const float fSq = g.x * g.x + g.y * g.y + g.z * g.z;
        // The bound is the square of the float epsilon, as fSq is a squared length. It guards the
        // division by the root.
        if (fSq < 1.4210855e-14f) return;
        g = g * (M * fDt / std::sqrt(fSq));
        // Falloff needs both an exponent and a distance. Without either the field is equally
        // strong everywhere, and the division by m_fMaxDistance is never reached with 0.
        const bool bFalloff = m_fAttenuation > 0.0f && m_fMaxDistance > 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            float fScale = 1.0f;
            if (bFalloff) {
                const VnVector4 d = p[i].position - c;
                const float fD2 = d.x * d.x + d.y * d.y + d.z * d.z;
                const float fDist = fD2 < 1.4210855e-14f ? 0.0f : std::sqrt(fD2);
                // Full strength at the centre and 0 from the maximum distance on. At 5 of 10 with
                // an attenuation of 2 the scale is 0.5 squared, 0.25. The max keeps a negative
                // base out of pow.
                fScale = std::pow(std::max(1.0f - fDist / m_fMaxDistance, 0.0f), m_fAttenuation);
            }
            p[i].velocity += g * fScale;
        }
        return;
    }
    case 3: {
        const float k = M * fDt;
        if (k == 0.0f) return;
        // Drag: what remains is 1 - k of the velocity, so M = 2 and a step of 0.1 leave 0.8 of it.
        // At k = 1 the particle stops.
        for (uint32_t i = 0; i < n; ++i) p[i].velocity -= p[i].velocity * k;
        return;
    }
    case 4:
    case 5: {
        // In these kinds the attenuation is a plain factor, not an exponent, so an attenuation of
        // 0 switches the field off.
        const float k = M * m_fAttenuation * fDt;
        for (uint32_t i = 0; i < n; ++i) {
            const VnVector4 r(p[i].position.x - c.x, p[i].position.y - c.y, p[i].position.z - c.z, 0.0f);
            const float fR2 = r.x * r.x + r.y * r.y + r.z * r.z;
            // At the centre there is no direction to push in, and the root below would divide by
            // zero.
            if (fR2 < VnMayaArea::kEpsilon) continue;
            // Along the unit offset: a component that is 0 leaves that lane alone.
            p[i].velocity += r * (k * fR2 / std::sqrt(fR2));
        }
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Particle shape instance

VnSgMayaParticleNode::~VnSgMayaParticleNode() { LeaveSystem(); }

void VnSgMayaParticleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnVParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, VnMayaArea::kParticleIcon)) return;
    VnVParticleAttr::Member(pTable, "AlphaMul", VN_ATTR_FLOAT, &AlphaMul);
}

VnDefMayaParticleNode* VnSgMayaParticleNode::GetParticleDefinition() const
{
    return VnNodeAs<VnDefMayaParticleNode>(GetDefinition());
}

int VnSgMayaParticleNode::OnInit()
{
    VnSgTransformNode::OnInit();
    const VnDefMayaParticleNode* pDef = GetParticleDefinition();
    // The ring gets its full size here, and Step never grows it. A shape without a definition or
    // with capacity 0 has an empty ring, for which Step must return before it divides by the size.
    m_Ring.assign(pDef ? std::min(pDef->m_uiCapacity, VN_MAYA_MAX_PARTICLES) : 0u, VnMayaParticle());
    m_uiFirst = 0;
    m_uiLive = 0;
    m_aFieldGroups[0].clear();
    m_aFieldGroups[1].clear();
    // Joining comes after the groups are cleared, so links made from then on are not wiped again.
    JoinSystem();
    return 1;
}

void VnSgMayaParticleNode::AddField(VnSgMayaParticleFieldNode* pField)
{
    // Bit 0 of the options puts a field into the first group, which Step applies before the
    // second. The order matters for drag, which acts on what the earlier fields have added.
    if (!pField) return;
    auto& group = m_aFieldGroups[(pField->m_uiOptions & 1u) ? 0 : 1];
    if (std::find(group.begin(), group.end(), pField) == group.end()) group.push_back(pField);
}

void VnSgMayaParticleNode::Spans(uint32_t uiFirst, uint32_t n, VnMayaParticle*& pA, uint32_t& uiA, VnMayaParticle*& pB,
                                 uint32_t& uiB)
{
    // Splits a run of n slots where the ring wraps. With a capacity of 10, start 7 and n = 5, A is
    // slots 7 to 9 and B slots 0 and 1. uiFirst must lie inside the ring and n must not exceed its
    // size.
    const auto uiCap = static_cast<uint32_t>(m_Ring.size());
    pA = m_Ring.data() + uiFirst;
    uiA = std::min(n, uiCap - uiFirst);
    pB = m_Ring.data();
    uiB = n - uiA;
}

void VnSgMayaParticleNode::Update()
{
    if (VnMayaArea::ClockPaused()) return;
    Step(GetDeltaTime());
}

// Fills a slot that may still hold a dead particle. Position and velocity are built in the
// emitter's space and then taken into the world, so a later move of the emitter does not drag the
// particle along. The caller makes sure that m_pEmitter is set.
void VnSgMayaParticleNode::Emit(VnMayaParticle& out, const VnDefMayaEmitterNode& e, const VnDefMayaParticleNode& def)
{
    using namespace VnMayaArea;
    out.baseSize = def.m_fSizeMin + U() * (def.m_fSizeMax - def.m_fSizeMin);
    out.width = out.baseSize * def.m_fWidthScale;
    out.height = out.baseSize * def.m_fHeightScale;
    // Drawn for each kind, though the volume kind takes its speeds from elsewhere. Moving the draw
    // into the cases would shift the random values that follow.
    const float v = e.m_fSpeedMin + U() * (e.m_fSpeedMax - e.m_fSpeedMin);
    VnVector4 position(0, 0, 0, 0);
    VnVector4 velocity(0, 0, 0, 0);
    const VnVector4 up(0, 1, 0, 0);
    switch (e.m_uiKind) {
    case VN_MAYA_EMIT_DIRECTIONAL: {
        position = m_LocalToWorld.vTran;
        VnVector4 dir = VnVParticleNormalisedOrZero(e.m_vDirection);
        if (e.m_fSpread > kEpsilon) {
            // side and other stand at right angles to the direction and span the plane in which it
            // is scattered.
            VnVector4 side = VnVParticleNormalisedOrZero(up.Cross3(dir));
            // A direction along the y axis has no cross product with up, so the x axis takes its
            // place.
            if (side.Length3() == 0.0f) side = VnVector4(1, 0, 0, 0);
            const VnVector4 other = dir.Cross3(side);
            // Drawn one after the other (the second first, as the embers have
            // always drawn them): within one expression the order would be the compiler's.
            const float fOther = (2.0f * U() - 1.0f) * e.m_fSpread;
            const float fSide = (2.0f * U() - 1.0f) * e.m_fSpread;
            // Normalising again keeps the spread from changing the speed. With a spread of 1, an
            // offset of 1 along one axis and none along the other tilt the direction by 45
            // degrees.
            dir = VnVParticleNormalisedOrZero(dir + side * fSide + other * fOther);
        }
        velocity = dir * v;
        break;
    }
    case VN_MAYA_EMIT_OMNI: {
        position = m_LocalToWorld.vTran;
        const float a = U() - 0.5f;
        const float b = U() - 0.5f;
        const float c = U() - 0.5f;
        // The direction is a random point of a cube, normalised, so directions towards the corners
        // come up more often. A point at the very centre gives a velocity of zero.
        velocity = VnVParticleNormalisedOrZero(VnVector4(a, b, c, 0.0f)) * v;
        break;
    }
    case VN_MAYA_EMIT_VOLUME: {
        const float a = 2.0f * U() - 1.0f;
        const float b = 2.0f * U() - 1.0f;
        const float c = 2.0f * U() - 1.0f;
        const VnVector4 cube(a, b, c, 0.0f);
        // n serves twice: as the direction away from the centre in the velocity, and as the base
        // for the ball and cylinder offsets.
        const VnVector4 n = VnVParticleNormalisedOrZero(cube);
        const float r1 = 2.0f * U() - 1.0f;
        const float r2 = 2.0f * U() - 1.0f;
        const float r3 = 2.0f * U() - 1.0f;
        // A sum of separate speeds. up.Cross3(n) runs around the y axis and is strongest at its
        // equator, fading to 0 at the poles.
        velocity = n * e.m_fAwayFromCentre + up * e.m_fAlongAxis + e.m_vDirection * e.m_fDirectionalSpeed +
                   up.Cross3(n) * e.m_fAroundAxis +
                   VnVParticleNormalisedOrZero(VnVector4(r1, r2, r3, 0.0f)) * e.m_fRandomDirection;
        VnVector4 offset(0, 0, 0, 0);
        // Shape 0 fills the cube from -1 to 1. Shape 1 is a ball; scaling n by an even draw makes
        // it denser towards the centre. Shape 2 is an upright cylinder whose height is drawn
        // separately, and only it uses the speed away from the axis.
        if (e.m_uiVolumeShape == 0) {
            offset = cube;
        } else if (e.m_uiVolumeShape == 1) {
            offset = n * U();
        } else if (e.m_uiVolumeShape == 2) {
            const float u = U();
            offset = VnVector4(n.x * u, 2.0f * U() - 1.0f, n.z * u, 0.0f);
            velocity += VnVParticleNormalisedOrZero(VnVector4(cube.x, 0.0f, cube.z, 0.0f)) * e.m_fAwayFromAxis;
        }
        // The volume reaches 0.01 to each side before the emitter's matrix applies, so an emitter
        // scaled by 100 fills -1 to 1.
        position = offset * 0.01f;
        break;
    }
    default:
        break;
    }
    // Points are taken as rows times the matrix, translation included.
    const VnMatrix44& w = m_pEmitter->GetUpdateWorldMatrix();
    out.position =
        VnVector4(position.x * w.vRowX.x + position.y * w.vRowY.x + position.z * w.vRowZ.x + w.vTran.x,
                  position.x * w.vRowX.y + position.y * w.vRowY.y + position.z * w.vRowZ.y + w.vTran.y,
                  position.x * w.vRowX.z + position.y * w.vRowY.z + position.z * w.vRowZ.z + w.vTran.z, 0.0f);
    // The velocity turns with the emitter's rotation alone (its axes made orthonormal).
    VnVector4 x = VnVParticleNormalisedOrZero(w.vRowX);
    // Subtracting the part along the axes already done removes any skew, and normalising removes
    // the scale, so a scaled emitter throws its particles no faster. Taking z from its own row,
    // not from a cross product, keeps a mirrored matrix mirrored.
    VnVector4 y = w.vRowY - x * (w.vRowY.x * x.x + w.vRowY.y * x.y + w.vRowY.z * x.z);
    y = VnVParticleNormalisedOrZero(y);
    VnVector4 z = w.vRowZ - x * (w.vRowZ.x * x.x + w.vRowZ.y * x.y + w.vRowZ.z * x.z) -
                  y * (w.vRowZ.x * y.x + w.vRowZ.y * y.y + w.vRowZ.z * y.z);
    z = VnVParticleNormalisedOrZero(z);
    out.velocity = x * velocity.x + y * velocity.y + z * velocity.z;
    out.velocity.w = 0.0f;
    out.angle =
        (def.m_fStartAngleMin + U() * (def.m_fStartAngleMax - def.m_fStartAngleMin) + def.m_fRotationOffset) * kDegrees;
    out.rotationSpeed =
        (def.m_fRotationSpeedMin + U() * (def.m_fRotationSpeedMax - def.m_fRotationSpeedMin)) * kDegrees;
    // Age runs from 0 to 1 whatever the lifetime, so curves can be read with it directly. A
    // lifetime of 4 seconds gives an age rate of 0.25 a second.
    const float L = def.m_fLifeMin + U() * (def.m_fLifeMax - def.m_fLifeMin);
    out.age = 0.0f;
    // A lifetime of 0 (or less) lives one second rather than for ever.
    out.ageRate = L > 0.0f ? 1.0f / L : 1.0f;
    // A palette number past the table falls back to the empty palette, which means white, as
    // palette 0 does.
    const std::span<const uint32_t> palette =
        def.m_uiPalette < std::size(kPalettes) ? kPalettes[def.m_uiPalette] : std::span<const uint32_t>();
    out.colour = palette.empty() ? 0xFFFFFFFFu : palette[static_cast<uint32_t>(VnCrtRand()) % palette.size()];
}

// Runs one step in a fixed order: age and move the survivors, spawn behind them, apply the fields,
// then the curves. New particles therefore get fields and curves in their first step but do not
// move until the next one.
void VnSgMayaParticleNode::Step(float fDt)
{
    const VnDefMayaParticleNode* pDef = GetParticleDefinition();
    if (!pDef || !m_pEmitter) return;
    const VnDefMayaEmitterNode* pEmitterDef = m_pEmitter->GetEmitterDefinition();
    if (!pEmitterDef) return;
    const auto uiCap = static_cast<uint32_t>(m_Ring.size());
    // The number of particles due in this step, with its fraction.
    float s = m_pEmitter->m_fRate * fDt;
    // With a rate of practically 0 the leftover fraction is dropped, so it does not bring the
    // first particle forward when the rate rises again.
    if (s < VnMayaArea::kEpsilon) m_fSpawnAccumulator = 0.0f;
    // Below, slots are taken modulo the capacity, which must not be 0.
    if (uiCap == 0) return;
    // Texture scroll, kept within [0, 1].
    m_fScrollU += fDt * pEmitterDef->m_fScrollU;
    m_fScrollV += fDt * pEmitterDef->m_fScrollV;
    // Subtracting the floor also brings negative scroll back into range: -0.2 becomes 0.8.
    m_fScrollU -= std::floor(m_fScrollU);
    m_fScrollV -= std::floor(m_fScrollV);

    // Ageing and motion: survivors move down to follow each other from the
    // first slot on (a slot is written only after it was read).
    uint32_t uiKept = 0;
    const VnDefMayaParticleNode& def = *pDef;
    // Room for the quads around the particle centres: twice the largest size, taken as at least 1,
    // times the larger of the two scales.
    const float fMargin =
        2.0f * std::max({def.m_fSizeMax, def.m_fSizeMin, 1.0f}) * std::max(def.m_fWidthScale, def.m_fHeightScale);
    // An inside-out box, so the first survivor sets both corners.
    VnVector4 lo(1000000.0f, 1000000.0f, 1000000.0f, 0.0f);
    VnVector4 hi(-1000000.0f, -1000000.0f, -1000000.0f, 0.0f);
    for (uint32_t i = 0; i < m_uiLive; ++i) {
        VnMayaParticle p = m_Ring[(m_uiFirst + i) % uiCap];
        p.age += p.ageRate * fDt;
        // An age of exactly 1 still lives for this step. Leaving here skips the write below, and
        // the next survivor takes the slot.
        if (p.age > 1.0f) continue;
        p.position += p.velocity * fDt;
        p.position.w = 0.0f;
        p.velocity.w = 0.0f;
        lo = VnVector4(std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), std::min(lo.z, p.position.z), 0.0f);
        hi = VnVector4(std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), std::max(hi.z, p.position.z), 0.0f);
        m_Ring[(m_uiFirst + uiKept) % uiCap] = p;
        ++uiKept;
    }
    // With no survivors the corners are still inside out, so the emitter keeps its former box.
    // Particles spawned below enter the box in the next step.
    if (uiKept > 0) {
        VnVector4 shift(0, 0, 0, 0);
        // Flag 8 makes Render add the node's position to each particle, so the box has to move
        // along with them.
        if (def.m_uiDrawFlags & 8u) shift = GetUpdateWorldMatrix().vTran;
        m_pEmitter->m_aBoxes[0] =
            VnVector4(lo.x - fMargin + shift.x, lo.y - fMargin + shift.y, lo.z - fMargin + shift.z, 0);
        m_pEmitter->m_aBoxes[1] =
            VnVector4(hi.x + fMargin + shift.x, hi.y + fMargin + shift.y, hi.z + fMargin + shift.z, 0);
    }
    // A stopping emitter spawns nothing, and clearing the fraction keeps a leftover from adding a
    // particle after a restart.
    if (m_pEmitter->m_bStopping) {
        s = 0.0f;
        m_fSpawnAccumulator = 0.0f;
    }
    // Spawning: what does not fit is dropped, not kept for later.
    m_fSpawnAccumulator += s;
    // The fraction is carried over: at 2.5 particles a step the first step spawns 2 and keeps 0.5,
    // the next spawns 3.
    const float fWhole = std::floor(m_fSpawnAccumulator);
    // Compared as floats before the conversion, because a float too large for 32 bits has no
    // defined conversion.
    uint32_t n = fWhole >= static_cast<float>(uiCap) ? uiCap : static_cast<uint32_t>(fWhole);
    n = std::min(n, uiCap - uiKept);
    // Takes off the whole part even when the ring had room for fewer, so a full ring builds up no
    // backlog.
    m_fSpawnAccumulator -= fWhole;
    for (uint32_t k = 0; k < n; ++k) Emit(m_Ring[(m_uiFirst + uiKept + k) % uiCap], *pEmitterDef, def);
    m_uiLive = uiKept + n;

    // Fields: the first group, then the second, over both spans of the run.
    VnMayaParticle* pA;
    VnMayaParticle* pB;
    uint32_t uiA;
    uint32_t uiB;
    // The fields take plain arrays, so the live run is handed over as the one or two straight
    // pieces it makes in the ring.
    Spans(m_uiFirst, m_uiLive, pA, uiA, pB, uiB);
    for (const auto& group : m_aFieldGroups)
        for (const VnSgMayaParticleFieldNode* pField : group) {
            pField->Apply(pA, uiA, fDt);
            pField->Apply(pB, uiB, fDt);
        }
    // Curves, rotation and the alpha multiplier.
    const VnMayaCurve* c = def.m_aCurves;
    // An angle curve sets the angle outright in each step, so spinning on top of it would have no
    // lasting effect; shapes marked to face their velocity do not spin either.
    const bool bRotate = !def.m_uiFaceVelocity && !c[VN_MAYA_CURVE_ANGLE].bPresent &&
                         (def.m_fRotationSpeedMin != 0.0f || def.m_fRotationSpeedMax != 0.0f);
    for (uint32_t i = 0; i < m_uiLive; ++i) {
        VnMayaParticle& p = m_Ring[(m_uiFirst + i) % uiCap];
        const float t = p.age;
        // Each curve replaces only its own part of the colour, so a shape with just one of the two
        // keeps the other part as it was.
        if (c[VN_MAYA_CURVE_COLOUR].bPresent) p.colour = (p.colour & 0xFF000000u) | c[VN_MAYA_CURVE_COLOUR].Colour(t);
        if (c[VN_MAYA_CURVE_ALPHA].bPresent)
            p.colour = (p.colour & 0x00FFFFFFu) | (c[VN_MAYA_CURVE_ALPHA].Alpha(t) << 24);
        if (c[VN_MAYA_CURVE_WIDTH].bPresent) {
            const VnMayaCurve& w = c[VN_MAYA_CURVE_WIDTH];
            // The curve's value runs between the minimum and maximum: a base size of 2, a range of
            // 1 to 3 and a value of 0.5 give a width of 4. This replaces the width set by Emit,
            // its width scale included.
            p.width = p.baseSize * (w.fMin + w.Scalar(t) * (w.fMax - w.fMin));
        }
        if (c[VN_MAYA_CURVE_HEIGHT].bPresent) {
            const VnMayaCurve& h = c[VN_MAYA_CURVE_HEIGHT];
            p.height = p.baseSize * (h.fMin + h.Scalar(t) * (h.fMax - h.fMin));
        }
        if (c[VN_MAYA_CURVE_ANGLE].bPresent) p.angle = c[VN_MAYA_CURVE_ANGLE].Scalar(t);
        if (bRotate) p.angle += p.rotationSpeed * fDt;
        if (AlphaMul != 1.0f) {
            // The clamp keeps the product within a byte: 200 times 2 is held at 255, where 400
            // would lose its top bits in the shift.
            const float a = std::clamp(AlphaMul * static_cast<float>(p.colour >> 24), 0.0f, 255.0f);
            p.colour = (p.colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
        }
    }
}

// Writes the live particles as quads turned to the active camera, and changes neither their ages
// nor their positions. Shadow map windows get none.
void VnSgMayaParticleNode::Render()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (pWindow && (pWindow->GetFlags() & VN_WF_SHADOW_MAP)) return;
    VnDefMayaParticleNode* pDef = GetParticleDefinition();
    if (!pDef || !m_pEmitter || !m_pEmitter->m_bInitialised || m_uiLive == 0 || !pDef->m_Material) return;
    // Has to run before any vertices are reserved, as it may put another material in place of the
    // current one.
    pDef->UseSingleCoordinateSet();
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (!pPrims || !pCamera) return;
    const VnMatrix44& cam = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    const auto uiCap = static_cast<uint32_t>(m_Ring.size());
    // Drawing order: the ring's, or by increasing depth (particles behind the
    // camera left out) with a byte radix sort of the depths' bits.
    m_Order.clear();
    if (pDef->m_uiDrawFlags & 16u) {
        m_Keys.clear();
        for (uint32_t i = 0; i < m_uiLive; ++i) {
            const VnVector4& p = m_Ring[(m_uiFirst + i) % uiCap].position;
            // The depth is the distance from the camera along its z axis, not the straight
            // distance.
            const float d = (p.x - cam.vTran.x) * cam.vRowZ.x + (p.y - cam.vTran.y) * cam.vRowZ.y +
                            (p.z - cam.vTran.z) * cam.vRowZ.z;
            // Written as a negation so that a depth that is not a number is left out as well.
            if (!(d >= 0.0f)) continue;
            uint32_t uiBits;
            std::memcpy(&uiBits, &d, sizeof(uiBits));
            m_Order.push_back(i);
            m_Keys.push_back(uiBits); // non-negative floats sort as their bits
        }
        std::vector<uint32_t> keys2(m_Keys.size());
        m_OrderScratch.resize(m_Order.size());
        // Sorts by the lowest byte first. Each pass keeps the order of equal bytes, so after the
        // fourth the keys are in order by all 32 bits, the smallest depth first.
        for (int pass = 0; pass < 4; ++pass) {
            uint32_t auiCount[257] = {};
            const int shift = pass * 8;
            // Counts go one entry up, so the running sum leaves in entry b the first slot for byte
            // b. For the bytes 2, 0, 2 the 0 goes to slot 0 and the 2s start at slot 1.
            for (uint32_t k : m_Keys) ++auiCount[((k >> shift) & 0xFFu) + 1];
            for (int b = 0; b < 256; ++b) auiCount[b + 1] += auiCount[b];
            for (size_t j = 0; j < m_Keys.size(); ++j) {
                // Taking the next slot for each equal byte in turn is what keeps their order. Key
                // and index must go to the same slot, or they no longer belong together.
                const uint32_t slot = auiCount[(m_Keys[j] >> shift) & 0xFFu]++;
                keys2[slot] = m_Keys[j];
                m_OrderScratch[slot] = m_Order[j];
            }
            m_Keys.swap(keys2);
            m_Order.swap(m_OrderScratch);
        }
    } else {
        for (uint32_t i = 0; i < m_uiLive; ++i) m_Order.push_back(i);
    }
    const VnMatrix44& world = GetUpdateWorldMatrix();
    const VnVector4 shift = (pDef->m_uiDrawFlags & 8u) ? world.vTran : VnVector4(0, 0, 0, 0);
    // Quads face the camera, so of the node's matrix only one size is used: the longer of its x
    // and y axes.
    const float fScale = std::max(world.vRowX.Length3(), world.vRowY.Length3());
    // Keeps the list within 0 to 34 whatever number the definition holds.
    const uint32_t uiList = static_cast<uint32_t>(std::clamp(pDef->RenderList, 0, 34));
    // A holder takes at most 499 quads a reservation.
    for (size_t uiFrom = 0; uiFrom < m_Order.size(); uiFrom += 499) {
        // The last round takes what is left: 1200 particles go out as 499, 499 and 202.
        const auto n = static_cast<uint32_t>(std::min<size_t>(499, m_Order.size() - uiFrom));
        VnPrimReservation r;
        // Asks for six indices and four vertices for each quad. When the reservation fails, the
        // rest of the particles are not drawn this time; rounds already committed stay.
        if (!pPrims->ReserveVertices(pDef->m_Material.Get(), VN_PRIM_TRIANGLELIST, 6 * n, 4 * n, r, uiList)) return;
        VnPrimDataPosCol* pHolder = r.m_pHolder;
        for (uint32_t q = 0; q < n; ++q) {
            const VnMayaParticle& p = GetParticle(m_Order[uiFrom + q]);
            const float ca = std::cos(p.angle);
            const float sa = std::sin(p.angle);
            // The half axes of the quad are the camera's x and y axes turned by the particle's
            // angle, so the quad lies in the camera's plane. At angle 0 and scale 1, a width of 4
            // reaches 2 to each side.
            const VnVector4 ax = (cam.vRowX * ca - cam.vRowY * sa) * (p.width * 0.5f * fScale);
            const VnVector4 ay = (cam.vRowY * ca + cam.vRowX * sa) * (p.height * 0.5f * fScale);
            VnVector4 centre = p.position + shift;
            centre.w = 0.0f;
            const uint32_t v = r.m_uiFirstVertex + 4 * q;
            // The corners go left to right, the +ay side first. The coordinates below follow the
            // same order and must be changed together with it.
            const VnVector4 corners[4] = {centre - ax + ay, centre + ax + ay, centre - ax - ay, centre + ax - ay};
            const float uv[8] = {m_fScrollU, m_fScrollV,     m_fScrollU + 1, m_fScrollV,
                                 m_fScrollU, m_fScrollV + 1, m_fScrollU + 1, m_fScrollV + 1};
            for (int k = 0; k < 4; ++k) {
                pHolder->m_pPositions[v + k] = VnVector4(corners[k].x, corners[k].y, corners[k].z, 0.0f);
                pHolder->m_pColours[v + k] = p.colour;
                pHolder->m_apUvs[0][2 * (v + k)] = uv[2 * k];
                pHolder->m_apUvs[0][2 * (v + k) + 1] = uv[2 * k + 1];
            }
            // Indices count from the start of the holder, not of this reservation, and have 16
            // bits, so v has to stay below 65536.
            VnVParticleQuadIndices(pHolder->m_pIndices + r.m_uiFirstIndex + 6 * q, static_cast<uint16_t>(v));
        }
        // Commits just what was reserved: four vertices and two triangles for each quad.
        pPrims->Commit(r, 4 * n, 2 * n, -1);
    }
}

// Draws an upright line in the particle's colour, reaching the base size above and below it. Width
// and height curves do not show, as the base size is fixed when the particle is emitted.
void VnSgMayaParticleNode::DebugRender()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (pWindow && (pWindow->GetFlags() & VN_WF_SHADOW_MAP)) return;
    for (uint32_t i = 0; i < m_uiLive; ++i) {
        const VnMayaParticle& p = GetParticle(i);
        const VnVector4 aLine[2] = {VnVector4(p.position.x, p.position.y + p.baseSize, p.position.z, 0.0f),
                                    VnVector4(p.position.x, p.position.y - p.baseSize, p.position.z, 0.0f)};
        VnSeams::DebugLines().DrawLineListColour(p.colour, aLine, 2);
    }
}

void VnRegisterMayaParticleTypes()
{
    // The types are given the address of the manager pointer, not its value, so they can be
    // registered before there is a manager.
    VnManagerBase** pp = &VnMayaParticleManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnMayaParticleManager, VnManagerBase, "VMPM", pp, 0);
    VN_ADD_HEADER_TYPE(VnDefMayaParticleSystemNodeHeader, VnChunkHeaderBase, "VMSH", pp, VN_MAYA_SYSTEM_HEADER_SIZE);
    VN_ADD_NODE_TYPE(VnDefMayaParticleSystemNode, VnDefTransformNode, "VMSD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgMayaParticleSystemNode, VnSgTransformNode, "VMSI", pp, 0);
    VN_ADD_HEADER_TYPE(VnDefMayaEmitterHeader, VnChunkHeaderBase, "MEMH", pp, VN_MAYA_EMITTER_HEADER_SIZE);
    VN_ADD_NODE_TYPE(VnDefMayaEmitterNode, VnDefTransformNode, "MEMD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgMayaEmitterNode, VnSgTransformNode, "MEMS", pp, 0);
    VN_ADD_HEADER_TYPE(VnDefMayaParticleHeader, VnChunkHeaderBase, "MPAH", pp, VN_MAYA_PARTICLE_HEADER_SIZE);
    VN_ADD_NODE_TYPE(VnDefMayaParticleNode, VnDefTransformNode, "MPAD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgMayaParticleNode, VnSgTransformNode, "MPAS", pp, 0);
    VN_ADD_HEADER_TYPE(VnDefMayaParticleFieldHeader, VnChunkHeaderBase, "MPFH", pp, VN_MAYA_FIELD_HEADER_SIZE);
    VN_ADD_NODE_TYPE(VnDefMayaParticleFieldNode, VnDefTransformNode, "MPFD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgMayaParticleFieldNode, VnSgTransformNode, "MPFS", pp, 0);
    // The decoders registered here go with the four header types above, and they check images
    // against the same size constants.
    VnRegisterMayaParticleDecoders();
}

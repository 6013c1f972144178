/*
 * Builds UI elements from package records, gives each kind its behaviour and finds live elements
 * by name hash. CreateObject checks the record's key-frame track, constructs the class for its
 * kind tag, hands it to m_pOwner, enters it in the table and calls Init, through which a group
 * creates its children recursively. Groups pass transforms and colours down through
 * OnStateChanged. Objects refer to each other by hash and may be created in any order, so
 * constructors look links up once and ResolveLinks does it again later. m_pOwner must be set
 * before anything can be created.
 */
#include "TolvarTool/Siff/ObjectManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffText.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "core/log/VnLog.h"

// ---------------------------------------------------------------------------
// Text

CTextObject::CTextObject(const SiffObjectRecord& record, const SiffTrackRecord& track) : CObjectEntry(record, track)
{
    if (m_pPackage) m_pcText = m_pPackage->FindText(SiffRead32(GetDefinition() + 4));
    const uint32_t uiLinked = SiffRead32(GetDefinition() + 12);
    // Null if the linked object does not exist yet; ResolveLinks tries again.
    m_pLinked = uiLinked ? ObjectManager::GetInstance().FindObject(uiLinked) : nullptr;
}

bool CTextObject::Render()
{
    // A generator or a fixed text is enough; with neither there is nothing to draw.
    if (!PassesDrawTest() || (!m_pGenerator && !m_pcText)) return false;
    m_bChanged = false;
    // Package objects are not nodes: they carry no type record.
    TolvarToolRenderer().DrawTextObject(m_state, dynamic_cast<const CGroupObject*>(m_pParent), GetDefinition(),
                                        m_pGenerator, *this);
    return true;
}

void CTextObject::ResolveLinks()
{
    // A zero hash means no link and leaves m_pLinked alone; a hash not found sets it to null.
    const uint32_t uiLinked = SiffRead32(GetDefinition() + 12);
    if (uiLinked) m_pLinked = ObjectManager::GetInstance().FindObject(uiLinked);
}

// Keeps the package's pointer, not a copy, so the package's text must outlive its use here.
// Dropping the generator matters because GetTextWidth prefers it to m_pcText. If the hash is
// unknown, the old text and generator stay.
bool CTextObject::SetTextFromPackage(uint32_t uiTextHash, const SiffPackage* pPackage)
{
    const char* pc = pPackage ? pPackage->FindText(uiTextHash) : nullptr;
    if (!pc) return false;
    m_pcText = pc;
    m_bChanged = true;
    m_pGenerator = nullptr;
    return true;
}

bool CTextObject::SetTextByHash(uint32_t uiTextHash) { return SetTextFromPackage(uiTextHash, m_pPackage); }

// Measures the first line of what is shown, the generator's text before the fixed one. Answers 0
// without a text or a font.
int32_t CTextObject::GetTextWidth() const
{
    char acText[4096];
    const char* pcText = m_pcText;
    if (m_pGenerator) {
        // The buffer starts empty in case the generator writes nothing, and the last byte is
        // forced to zero so the decoder finds an end.
        acText[0] = 0;
        m_pGenerator->GetText(acText, sizeof(acText));
        acText[sizeof(acText) - 1] = 0;
        pcText = acText;
    }
    const SiffFontRecord* pFont = GetFont();
    if (!pcText || !pFont) return 0;
    uint16_t ausUnits[4096];
    SiffDecodeUtf8(ausUnits, 4096, pcText);
    return SiffMeasureFirstLine(pFont, ausUnits);
}

// ---------------------------------------------------------------------------
// Texture

CTextureObject::CTextureObject(const SiffObjectRecord& record, const SiffTrackRecord& track)
    : CObjectEntry(record, track)
{
    // Offset 0 of the definition holds the main texture's hash, offset 4 the second one's, where 0
    // means none.
    if (m_pPackage) {
        m_pTexture = m_pPackage->GetCustomTextures().GetById(SiffRead32(GetDefinition()));
        const uint32_t uiSecond = SiffRead32(GetDefinition() + 4);
        if (uiSecond) m_pSecondTexture = m_pPackage->GetCustomTextures().GetById(uiSecond);
    }
}

bool CTextureObject::Render()
{
    if (!PassesDrawTest()) return false;
    TolvarToolRenderer().DrawTextureObject(m_state, dynamic_cast<const CGroupObject*>(m_pParent), *this);
    m_bChanged = false;
    return true;
}

// Looks the textures up again as well as the link, so textures that joined the tables after
// construction are picked up. A texture no longer found becomes null.
void CTextureObject::ResolveLinks()
{
    const uint32_t uiLinked = SiffRead32(GetDefinition() + 12);
    if (uiLinked) m_pLinked = ObjectManager::GetInstance().FindObject(uiLinked);
    if (!m_pPackage) return;
    m_pTexture = m_pPackage->GetCustomTextures().GetById(SiffRead32(GetDefinition()));
    const uint32_t uiSecond = SiffRead32(GetDefinition() + 4);
    m_pSecondTexture = uiSecond ? m_pPackage->GetCustomTextures().GetById(uiSecond) : nullptr;
}

// Without a package the manager-wide table is asked. On failure the current texture stays and the
// changed flag is not touched.
bool CTextureObject::SetTextureFromPackage(uint32_t uiTextureHash, SiffPackage* pPackage)
{
    if (!TolvarCustomTextureExists(pPackage, uiTextureHash)) return false;
    CustomTexture* p = pPackage ? pPackage->GetCustomTextures().GetById(uiTextureHash)
                                : TolvarGlobalCustomTextures().Get(uiTextureHash);
    if (!p) return false;
    m_pTexture = p;
    m_bChanged = true;
    return true;
}

bool CTextureObject::SetTextureByHash(uint32_t uiTextureHash)
{
    return SetTextureFromPackage(uiTextureHash, m_pPackage);
}

// One class serves several kinds and switches on the record's tag; the layer offset and key-frame
// size that differ between them come from CreateObject.
CPlainObject::CPlainObject(const SiffObjectRecord& record, const SiffTrackRecord& track, int iLayerOffset,
                           uint32_t uiRecordSize)
    : CObjectEntry(record, track), m_iLayerOffset(iLayerOffset), m_uiRecordSize(uiRecordSize)
{
    if (record.uiKind == SiffTag("GORD") || record.uiKind == SiffTag("GNRC")) {
        const uint32_t uiLinked = SiffRead32(GetDefinition() + 4);
        m_pLinked = uiLinked ? ObjectManager::GetInstance().FindObject(uiLinked) : nullptr;
    }
    // Particle systems are updated from construction on, playing or not; RemoveFromUpdateList
    // below keeps them listed.
    if (record.uiKind == SiffTag("PART")) AddToUpdateList();
}

bool CPlainObject::Render()
{
    switch (m_pRecord->uiKind) {
    // Counts as drawn without drawing anything. AddToRenderList keeps this kind out of the queues
    // anyway.
    case SiffTag("HELP"):
        return true;
    // Alpha just has to be nonzero: 1 passes here but would fail PassesDrawTest. The answer is the
    // whole effect; no draw call is made.
    case SiffTag("MSGB"):
        // The message box's own test: the parent's shown flag is not asked.
        if (!m_bShown || !m_usKeyVisible || !m_state.aucColour[3]) return false;
        if (m_pParent && (!m_pParent->m_state.usVisible || m_pParent->m_state.aucColour[3] == 0)) return false;
        return true;
    case SiffTag("GORD"):
        if (!PassesDrawTest()) return false;
        TolvarToolRenderer().DrawGouraudObject(m_state, m_extended, dynamic_cast<const CGroupObject*>(m_pParent),
                                               *this);
        return true;
    // Answers the test alone; CCallbackObject overrides Render to do the drawing for this tag.
    case SiffTag("GNRC"):
        return PassesDrawTest();
    // Alpha is not asked, neither the entry's own nor the parent's.
    case SiffTag("PART"):
        return m_bShown && m_usKeyVisible && (!m_pParent || m_pParent->m_bShown);
    default:
        return false;
    }
}

void CPlainObject::AddToRenderList()
{
    if (m_pRecord->uiKind != SiffTag("HELP")) CObjectEntry::AddToRenderList();
}

// StopAnim, ResetAnim and Update in the base class all try to unlink an idle entry. Ignoring that
// for particle systems keeps their Update, and so m_fRate, running.
void CPlainObject::RemoveFromUpdateList()
{
    if (m_pRecord->uiKind != SiffTag("PART")) CObjectEntry::RemoveFromUpdateList();
}

bool CPlainObject::IsQuadOrParticle() const
{
    const uint32_t k = m_pRecord->uiKind;
    return k == SiffTag("GORD") || k == SiffTag("GNRC") || k == SiffTag("PART");
}

const char* CPlainObject::MessageSource() const
{
    switch (m_pRecord->uiKind) {
    case SiffTag("GORD"):
        return "TolvarTool/Siff/GouraudObject";
    case SiffTag("GNRC"):
        return "TolvarTool/Siff/CallbackObject";
    case SiffTag("PART"):
        return "TolvarTool/Siff/ParticleObject";
    default:
        return CObjectEntry::MessageSource();
    }
}

const char* CPlainObject::MessagePrefix() const
{
    switch (m_pRecord->uiKind) {
    case SiffTag("GORD"):
        return "CGouraudObject::";
    case SiffTag("GNRC"):
        return "CCallbackObject::";
    case SiffTag("PART"):
        return "CParticleSystemObject::";
    default:
        return "";
    }
}

// Quads, callback quads and particle systems can start just from a frame that carries a key; the
// other kinds start anywhere. With keys at 0, 10 and 20, frame 10 is accepted, while frame 12
// resets the entry and returns false.
bool CPlainObject::PlayAnimToHash(uint32_t uiKey, uint32_t uiMode)
{
    if (!IsQuadOrParticle()) return CObjectEntry::PlayAnimToHash(uiKey, uiMode);
    const uint32_t n = GetRecordSize();
    // The key frame at the current frame, by binary search over the sorted frame numbers.
    uint32_t uiLow = 0, uiHigh = m_pTrack->usKeyFrameCount;
    // Ends on the first key whose frame is not below the current one, or on the key count if there
    // is none. CreateObject's order check makes the halving valid.
    while (uiLow < uiHigh) {
        const uint32_t uiMid = (uiLow + uiHigh) / 2;
        if (SiffKeyFrameNumber(*m_pTrack, n, uiMid) < m_uiCurrentFrame)
            uiLow = uiMid + 1;
        else
            uiHigh = uiMid;
    }
    // The count is compared first, so no key is read past the end of the track.
    if (uiLow == m_pTrack->usKeyFrameCount || SiffKeyFrameNumber(*m_pTrack, n, uiLow) != m_uiCurrentFrame) {
        ResetAnim();
        SiffDebugAssert(MessageSource(), __LINE__, "PlayAnimByHash: error - first key frame not found\n");
        SiffDebugAssert(MessageSource(), __LINE__, "PlayAnimByHash: error - second key frame not found\n");
        return false;
    }
    return CObjectEntry::PlayAnimToHash(uiKey, uiMode);
}

void CPlainObject::ResolveLinks()
{
    // Other kinds have no link at offset 4; for PART that offset holds the track, as TrackOffset
    // shows.
    if (m_pRecord->uiKind != SiffTag("GORD") && m_pRecord->uiKind != SiffTag("GNRC")) return;
    const uint32_t uiLinked = SiffRead32(GetDefinition() + 4);
    if (uiLinked) m_pLinked = ObjectManager::GetInstance().FindObject(uiLinked);
}

// ---------------------------------------------------------------------------
// Callback quads and particle systems

CCallbackObject::CCallbackObject(const SiffObjectRecord& record, const SiffTrackRecord& track)
    : CPlainObject(record, track, 20, SIFF_QUAD_KEYFRAME_SIZE)
{
    // The record is copied, so a callback registered after this point does not reach the object
    // through this lookup.
    if (const ToolCallbackRecord* p = SceneManager::GetInstance().FindCallback(SiffRead32(GetDefinition() + 32))) {
        m_callback = *p;
        m_bHasCallback = true;
    }
}

bool CCallbackObject::Render()
{
    if (!PassesDrawTest()) return false;
    // Must come before the callback, which receives this object and with it m_afVertices.
    ComputeVertices();
    if (m_callback.pfnDraw) m_callback.pfnDraw(*this, m_callback.pUser);
    return true;
}

// Takes the corners from scene units to screen: scaled about the pivot, rotated, placed, carried
// through the group's transform, then fitted with the scene's scale and offset. Without a scene it
// assumes 1280 by 720, scale 1 and no offset.
void CCallbackObject::ComputeVertices()
{
    const float W = m_pScene ? m_pScene->m_fWidth : 1280.0f, H = m_pScene ? m_pScene->m_fHeight : 720.0f;
    const float kx = m_pScene ? m_pScene->m_fScaleX : 1.0f, ky = m_pScene ? m_pScene->m_fScaleY : 1.0f;
    const float ox = m_pScene ? m_pScene->m_fOffsetX : 0.0f, oy = m_pScene ? m_pScene->m_fOffsetY : 0.0f;
    const uint8_t* d = GetDefinition();
    const float px = SiffReadFloat(d + 24), py = SiffReadFloat(d + 28);
    const float sx = m_state.fScaleX, sy = m_state.fScaleY;
    // Distances from the pivot. With W = 1280, track width 0.5, px = 0.25 and scale 1, the edges
    // are -320 and 320; at fX = 0, tx is 320 and the quad spans 0 to 640.
    const float fLeft = -px * W * sx, fRight = (m_pTrack->fWidth * W - W * px) * sx;
    const float fTop = -py * H * sy, fBottom = (m_pTrack->fHeight * H - H * py) * sy;
    const float afCorner[4][2] = {{fLeft, fTop}, {fRight, fTop}, {fRight, fBottom}, {fLeft, fBottom}};
    // The own transform turns about the pivot and places it, as a group's does.
    const float a = std::cos(m_state.fRotation), b = std::sin(m_state.fRotation);
    const float tx = (m_state.fX + px) * W, ty = (m_state.fY + py) * H;
    // Null for an entry without a parent, which then skips the group's transform and colour.
    const auto* pGroup = dynamic_cast<const CGroupObject*>(m_pParent);
    static const float s_afU[4] = {0, 1, 1, 0}, s_afV[4] = {0, 0, 1, 1};
    // Vertices run around the quad from the top left, while colours are stored column by column:
    // vertex 1, top right, takes stored corner 2.
    static const int s_aiCorner[4] = {0, 2, 3, 1}; // stored top-left, bottom-left, top-right, bottom-right
    for (int i = 0; i < 4; ++i) {
        const float x = afCorner[i][0], y = afCorner[i][1];
        float fx = x * a - y * b + tx, fy = x * b + y * a + ty;
        if (pGroup) {
            const auto& t = pGroup->m_afTransform;
            // Row vector times matrix with the translation in row 3, the layout that
            // CGroupObject::OnStateChanged builds.
            const float gx = fx * t[0][0] + fy * t[1][0] + t[3][0], gy = fx * t[0][1] + fy * t[1][1] + t[3][1];
            fx = gx;
            fy = gy;
        }
        float* v = m_afVertices[i];
        v[0] = fx * kx + ox;
        v[1] = fy * ky + oy;
        v[2] = 1.0f;
        v[3] = s_afU[i];
        v[4] = s_afV[i];
        const uint8_t* c = m_extended.aucCorners[s_aiCorner[i]];
        // Colours stay in 0 to 255: 200 under a group channel of 128 becomes about 100.4.
        for (int k = 0; k < 4; ++k) v[5 + k] = pGroup ? c[k] * (pGroup->m_state.aucColour[k] / 255.0f) : float(c[k]);
    }
}

CParticleSystemObject::CParticleSystemObject(const SiffObjectRecord& record, const SiffTrackRecord& track)
    : CPlainObject(record, track, 32, SIFF_PARTICLE_KEYFRAME_SIZE)
{}

// The inherited Detach reaches the override that ignores particle systems, so the base version is
// called by name. Without it a detached system would stay in the update list.
void CParticleSystemObject::Detach()
{
    CPlainObject::Detach();
    CObjectEntry::RemoveFromUpdateList();
}

void CParticleSystemObject::Update()
{
    // Without particles the animation does not advance either.
    if (!m_particles) return;
    if (m_bPlaying) AdvanceFrame();
    // Parameter 3 is the first signed value; 14 and 15 the last two floats.
    // A zero parameter 3 gives no rate rather than an infinite one.
    const int32_t iSpan = m_extended.aiParticleSigned[0];
    // Values 50 and 10 over a span of 20 give a rate of 2.
    m_fRate = iSpan ? (m_extended.afParticle[10] - m_extended.afParticle[9]) / float(iSpan) : 0.0f;
}

// ---------------------------------------------------------------------------
// Group

CGroupObject::CGroupObject(const SiffObjectRecord& record, const SiffTrackRecord& track) : CObjectEntry(record, track)
{
    // Slot i belongs to child i of the record and stays null if that child is not taken, so loops
    // over the slots test for null. A childless group still gets one empty slot.
    m_apChildren.assign(std::max<uint32_t>(record.uiChildCount, 1), nullptr);
    TakeFirstKey();
}

// Evaluates at key 0's own frame, which makes SiffEvaluateTrack copy that key unblended, and with
// mask 0, so earlier overrides are lost. The constructor uses this so the state is filled before
// Init. The track must hold a key, which CreateObject ensures.
void CGroupObject::TakeFirstKey()
{
    m_uiPingPong = 0;
    m_bPlaying = false;
    SiffEvaluateTrack(*m_pTrack, SIFF_KEYFRAME_SIZE, SiffKeyFrameNumber(*m_pTrack, SIFF_KEYFRAME_SIZE, 0), 0, 0,
                      m_state, nullptr);
    m_usKeyVisible = m_state.usVisible;
    m_uiCurrentFrame = 0;
    m_ucChannelMask = 0;
    m_bChanged = true;
}

void CGroupObject::Init()
{
    // Runs while the child slots are still empty, so the reset inside it touches the group alone.
    CObjectEntry::Init();
    CObjectEntry* pPrevious = nullptr;
    for (uint32_t i = 0; i < m_pRecord->uiChildCount; ++i) {
        const uint32_t uiChild = m_pRecord->ChildHash(i);
        // Makes nothing if the child is already live or unusable, so the result is looked up in
        // the table and may be null or an object created earlier.
        ObjectManager::GetInstance().CreateObject(uiChild, m_pPackage);
        CObjectEntry* pChild = ObjectManager::GetInstance().FindObject(uiChild);
        // A child already held elsewhere (or this group or one of its ancestors) is not taken.
        if (!pChild || pChild == this || pChild->m_pParent) continue;
        bool bAncestor = false;
        for (CObjectEntry* p = m_pParent; p; p = p->m_pParent) bAncestor |= p == pChild;
        if (bAncestor) continue;
        m_apChildren[i] = pChild;
        pChild->m_pParent = this;
        // The sibling chain skips children that were not taken.
        if (pPrevious) pPrevious->m_pNextSibling = pChild;
        pPrevious = pChild;
    }
    // Now that the slots are filled, this hands the group's transform and colour to nested groups.
    OnStateChanged();
}

void CGroupObject::Detach()
{
    // The loop takes references so that it can empty the slots. Clearing m_pParent keeps a child
    // from reading a group that may be gone.
    for (CObjectEntry*& p : m_apChildren)
        if (p) {
            p->Detach();
            p->m_pParent = nullptr;
            p = nullptr;
        }
    CObjectEntry::Detach();
}

// With bGroup, children receive the same frame numbers and evaluate them on their own tracks.
// After PlayAnimByHash these come from the group's keys, so the children need no keys of those
// names.
void CGroupObject::SetAnimRange(uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode, int32_t iLoops,
                                bool bGroup)
{
    CObjectEntry::SetAnimRange(uiStart, uiLoop, uiEnd, uiMode, iLoops, bGroup);
    if (bGroup)
        for (CObjectEntry* p : m_apChildren)
            if (p) p->SetAnimRange(uiStart, uiLoop, uiEnd, uiMode, iLoops, true);
    m_bChanged = true;
}

// The group itself stays in the update list until its next Update sees that it no longer plays.
void CGroupObject::StopAnim()
{
    m_bPlaying = false;
    for (CObjectEntry* p : m_apChildren)
        if (p) p->StopAnim();
}

// Children are marked changed because a moving group moves them. Unlike the base version, an
// invisible group is not taken off the render list here.
void CGroupObject::Update()
{
    m_bChanged = true;
    for (CObjectEntry* p : m_apChildren)
        if (p) p->m_bChanged = true;
    if (m_bPlaying) AdvanceFrame();
    if (m_bInUpdateList && !m_bPlaying) RemoveFromUpdateList();
    // Also runs when nothing plays, so values written through EditState reach the transform.
    OnStateChanged();
}

// Clears the group's own flag without queuing the group; the children queue themselves in their
// own Enable.
void CGroupObject::Enable()
{
    m_bDisabled = false;
    for (CObjectEntry* p : m_apChildren)
        if (p) p->Enable();
}

void CGroupObject::Disable()
{
    RemoveFromUpdateList();
    m_bDisabled = true;
    for (CObjectEntry* p : m_apChildren)
        if (p) p->Disable();
}

// Children just stop being updated: they are not disabled and remain drawn. The group's own flag
// blocks it from the lists until Enable.
void CGroupObject::Deactivate()
{
    RemoveFromUpdateList();
    m_bDisabled = true;
    for (CObjectEntry* p : m_apChildren)
        if (p) p->RemoveFromUpdateList();
}

// The argument here means the children, not the parent test of CObjectEntry::Show.
void CGroupObject::Show(bool bChildren)
{
    if (bChildren)
        for (CObjectEntry* p : m_apChildren)
            if (p) p->ShowAll();
    m_bShown = true;
}

// Without bChildren the children keep their own flag, but those drawn through PassesDrawTest
// vanish too, since it asks the parent's m_bShown.
void CGroupObject::Hide(bool bChildren)
{
    if (bChildren)
        for (CObjectEntry* p : m_apChildren)
            if (p) p->HideAll();
    m_bShown = false;
}

void CGroupObject::GetScreenPosition(float& fX, float& fY) const
{
    // The translation row already contains the ancestors' movement, scale and rotation, so nothing
    // is summed as in the base version.
    fX = m_afTransform[3][0];
    fY = m_afTransform[3][1];
}

// Children go back first; OnStateChanged afterwards gives them the transform of the group's first
// key.
void CGroupObject::ResetAnim()
{
    for (CObjectEntry* p : m_apChildren)
        if (p) p->ResetAnim();
    TakeFirstKey();
    OnStateChanged();
    RemoveFromUpdateList();
}

void CGroupObject::ResolveLinks()
{
    for (CObjectEntry* p : m_apChildren)
        if (p) p->ResolveLinks();
}

void CGroupObject::SetScene(ToolScene* pScene)
{
    // The transform depends on the scene's size but is not rebuilt here; the next OnStateChanged
    // does that.
    CObjectEntry::SetScene(pScene);
    for (CObjectEntry* p : m_apChildren)
        if (p) p->SetScene(pScene);
}

void CGroupObject::OnStateChanged()
{
    const float W = m_pScene ? m_pScene->m_fWidth : 1280.0f, H = m_pScene ? m_pScene->m_fHeight : 720.0f;
    const float px = SiffReadFloat(GetDefinition() + 12), py = SiffReadFloat(GetDefinition() + 16);
    const float sx = m_state.fScaleX, sy = m_state.fScaleY;
    const float a = std::cos(m_state.fRotation), b = std::sin(m_state.fRotation);
    // For row vectors: rotates, then scales along the axes. The translation is chosen so that the
    // pivot lands on position plus pivot whatever the scale and angle: W = 1280, px = 0.5 and fX =
    // 0.1 put it at x = 768.
    const float own[4][4] = {{a * sx, b * sy, 0, 0},
                             {-b * sx, a * sy, 0, 0},
                             {0, 0, 1, 0},
                             {(m_state.fX + px) * W - sx * (a * px * W - b * py * H),
                              (m_state.fY + py) * H - sy * (b * W * px + a * py * H), 0, 1}};
    for (int c = 0; c < 4; ++c) m_afColour[c] = float(m_state.aucColour[c]);
    if (const auto* pParent = dynamic_cast<const CGroupObject*>(m_pParent)) {
        // Own matrix first, then the parent's, which already includes its ancestors. The parent's
        // must therefore be up to date, which the top-down calls below see to.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float f = 0.0f;
                for (int k = 0; k < 4; ++k) f += own[r][k] * pParent->m_afTransform[k][c];
                m_afTransform[r][c] = f;
            }
        // Channels multiply as fractions of 255: 128 under 128 gives 64.25.
        for (int c = 0; c < 4; ++c)
            m_afColour[c] = (pParent->m_afColour[c] / 255.0f) * (m_afColour[c] / 255.0f) * 255.0f;
    } else
        std::memcpy(m_afTransform, own, sizeof(own));
    for (CObjectEntry* p : m_apChildren)
        if (p) p->OnStateChanged();
}

// ---------------------------------------------------------------------------
// Manager

ObjectManager& ObjectManager::GetInstance()
{
    static ObjectManager manager;
    return manager;
}

CObjectEntry* ObjectManager::FindObject(uint32_t uiNameHash) const
{
    auto it = m_table.find(uiNameHash);
    return it == m_table.end() ? nullptr : it->second;
}

CTextObject* ObjectManager::FindTextObject(uint32_t uiNameHash) const
{
    CObjectEntry* p = FindObject(uiNameHash);
    // The tag is checked before the cast because CreateObject ties each tag to one class; the two
    // must change together.
    return p && p->m_pRecord->uiKind == SiffTag("TEXT") ? static_cast<CTextObject*>(p) : nullptr;
}

CTextureObject* ObjectManager::FindTextureObject(uint32_t uiNameHash) const
{
    CObjectEntry* p = FindObject(uiNameHash);
    return p && p->m_pRecord->uiKind == SiffTag("TXTR") ? static_cast<CTextureObject*>(p) : nullptr;
}

// An unknown name counts as finished, so a caller waiting for the end is not held up by an object
// that does not exist.
bool ObjectManager::IsAnimFinishedByHash(uint32_t uiNameHash) const
{
    CObjectEntry* p = FindObject(uiNameHash);
    return !p || !p->m_bPlaying;
}

bool ObjectManager::SetAnimPosByHash(uint32_t uiNameHash, uint32_t uiKeyA, uint32_t uiKeyB, float fT)
{
    CObjectEntry* p = FindObject(uiNameHash);
    return p && p->SetAnimPosByHash(uiKeyA, uiKeyB, fT);
}

namespace
{
// The key-frame record size of a kind.
uint32_t RecordSize(uint32_t uiKind)
{
    // CreateObject checks the track with this size, so it must agree with what the object's
    // GetRecordSize answers later.
    if (uiKind == SiffTag("GORD") || uiKind == SiffTag("GNRC")) return SIFF_QUAD_KEYFRAME_SIZE;
    if (uiKind == SiffTag("PART")) return SIFF_PARTICLE_KEYFRAME_SIZE;
    return SIFF_KEYFRAME_SIZE;
}
// The offset of the definition's track field.
uint32_t TrackOffset(uint32_t uiKind)
{
    if (uiKind == SiffTag("TEXT") || uiKind == SiffTag("TXTR")) return 8;
    if (uiKind == SiffTag("PART")) return 4;
    return 0;
}
} // namespace

void ObjectManager::CreateObject(uint32_t uiNameHash, SiffPackage* pPackage)
{
    if (!m_pOwner || !pPackage) return;
    const SiffObjectRecord* pRecord = pPackage->FindObjectRecord(uiNameHash);
    if (!pRecord) return;
    // Names are unique among live objects. This also ends cycles, because a group is in the table
    // before its children are made.
    if (m_table.count(uiNameHash)) {
        VnLog("UI element 0x%08X is already live; a second one is not made.", uiNameHash);
        return;
    }
    // m_uiDepth counts the Init calls in progress, which bounds the recursion through nested
    // groups.
    if (m_uiDepth > 32) {
        VnLog("UI element 0x%08X: groups nest deeper than 32; not made.", uiNameHash);
        return;
    }
    const uint32_t uiKind = pRecord->uiKind;
    const SiffTrackRecord* pTrack = pPackage->FindTrack(SiffRead32(pRecord->pDefinition + TrackOffset(uiKind)));
    const uint32_t uiSize = RecordSize(uiKind);
    // The evaluation reads keys without range checks and relies on this: 10 keys of 56 bytes need
    // at least 560 bytes of key data.
    if (!pTrack || pTrack->usKeyFrameCount == 0 ||
        uint64_t(pTrack->usKeyFrameCount) * uiSize > pTrack->uiKeyFrameBytes) {
        VnLog("UI element 0x%08X has no usable key-frame track; not made.", uiNameHash);
        return;
    }
    // Equal neighbours are allowed, falling numbers are not: both key searches depend on the
    // order.
    for (uint32_t i = 1; i < pTrack->usKeyFrameCount; ++i)
        if (SiffKeyFrameNumber(*pTrack, uiSize, i - 1) > SiffKeyFrameNumber(*pTrack, uiSize, i)) {
            VnLog("UI element 0x%08X: its key frames are out of order; not made.", uiNameHash);
            return;
        }
    std::unique_ptr<CObjectEntry> entry;
    switch (uiKind) {
    case SiffTag("TEXT"):
        entry = std::make_unique<CTextObject>(*pRecord, *pTrack);
        break;
    case SiffTag("TXTR"):
        entry = std::make_unique<CTextureObject>(*pRecord, *pTrack);
        break;
    case SiffTag("SCIS"):
        entry = std::make_unique<CPlainObject>(*pRecord, *pTrack, -1, uiSize);
        break;
    case SiffTag("HELP"):
        entry = std::make_unique<CPlainObject>(*pRecord, *pTrack, 8, uiSize);
        break;
    case SiffTag("MSGB"):
        entry = std::make_unique<CPlainObject>(*pRecord, *pTrack, 96, uiSize);
        break;
    case SiffTag("GORD"):
        entry = std::make_unique<CPlainObject>(*pRecord, *pTrack, 20, uiSize);
        break;
    case SiffTag("GNRC"):
        entry = std::make_unique<CCallbackObject>(*pRecord, *pTrack);
        break;
    case SiffTag("PART"):
        entry = std::make_unique<CParticleSystemObject>(*pRecord, *pTrack);
        break;
    case SiffTag("GROP"):
        entry = std::make_unique<CGroupObject>(*pRecord, *pTrack);
        break;
    default:
        // An unknown kind makes no object and logs nothing.
        return;
    }
    CObjectEntry* p = entry.get();
    // Owner and table come before Init, because a group's Init creates and looks up further
    // objects. p stays valid when the owner's storage grows, as that moves the pointers and not
    // the objects.
    m_pOwner->push_back(std::move(entry));
    m_table[uiNameHash] = p;
    ++m_uiDepth;
    p->Init();
    --m_uiDepth;
}

// Unlinks the object and frees its name for a new one, but does not delete it: the memory belongs
// to m_pOwner.
void ObjectManager::DestroyObject(uint32_t uiNameHash)
{
    auto it = m_table.find(uiNameHash);
    if (it == m_table.end()) return;
    it->second->Detach();
    m_table.erase(it);
}

// Counts distinct records, not bytes: the object plus everything reachable below it. A group
// holding A and B, where B holds A again, gives 3; an unknown name or a null package gives 0.
uint32_t ObjectManager::ObjectSize(uint32_t uiNameHash, const SiffPackage* pPackage) const
{
    const SiffObjectRecord* pRecord = pPackage ? pPackage->FindObjectRecord(uiNameHash) : nullptr;
    if (!pRecord) return 0;
    uint32_t uiCount = 1;
    // Children counted once each, whatever the nesting (a cycle adds nothing).
    std::vector<const SiffObjectRecord*> stack{pRecord}, seen{pRecord};
    while (!stack.empty()) {
        const SiffObjectRecord* r = stack.back();
        stack.pop_back();
        for (uint32_t i = 0; i < r->uiChildCount; ++i) {
            const SiffObjectRecord* c = pPackage->FindObjectRecord(r->ChildHash(i));
            // Children without a record in this package are skipped, and the list of seen records
            // makes the walk end on cycles.
            if (!c || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
            seen.push_back(c);
            stack.push_back(c);
            ++uiCount;
        }
    }
    return uiCount;
}

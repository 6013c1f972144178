/*
 * Simulates rain and ripples as arrays of points and draws the ones near the camera as textured
 * quads. A node's OnInit seeds its random generator and calls Resize, which sizes the arrays from
 * the definition's count; Update then moves or grows the points, and Render gathers the visible
 * ones and passes them to DrawStrips through a callback that builds one quad at a time. Resize
 * also marks the points for reseeding, and Render draws nothing until Update has cleared that
 * mark. The definitions hold the shared settings and look up the material when it is asked for.
 */
#include "particles/classic/VnParticleWeather.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnColour.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleManager.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

namespace VnWeatherLocal
{
const char* const kWeatherIcon = "Icons/VnParticleNode.bmp";
constexpr uint32_t kColour4 = VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR;

// Seeds differ between nodes made in the same second.
uint32_t NextSeed()
{
    // Counts the calls across both node kinds, since they share this one function.
    static uint32_t s_uiNodes = 0;
    const VnClockManager* pClock = VnClockManager::GetInstance();
    const float fSeconds = pClock ? pClock->GetAccumulatedTime() : 0.0f;
    // Converting a float outside the range of uint32_t is undefined, so negative, huge and NaN
    // times become 0; 4.0e9 lies just below 2^32.
    const uint32_t uiSeconds = fSeconds > 0.0f && fSeconds < 4.0e9f ? static_cast<uint32_t>(fSeconds) : 0u;
    // The multiplier is odd, so different counts give different products modulo 2^32, and the XOR
    // with equal seconds keeps them different.
    return uiSeconds ^ (++s_uiNodes * 2654435761u);
}

// The window and camera a weather node draws with; false: nothing is drawn.
bool DrawFrame(VnMatrix44& camera)
{
    // The camera argument is written only on the path that returns true, so callers must not read
    // it after false.
    if (VnParticlesHiddenFromWindow()) return false;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (!pCamera) return false;
    camera = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    return true;
}

// The quads of the visible points straight into the primitive batches of
// render list 3, as triangle strips of at most 500 quads: each quad's corners
// in strip order (Q + A + B, Q - A + B, Q + A - B, Q - A - B), joined to the
// next by two degenerate triangles (the quad's last corner and the next one's
// first repeated). A batch of k quads is 6k - 2 vertices and indices and
// 6k - 4 triangles.
constexpr uint32_t kQuadsPerStrip = 500;
constexpr uint32_t kWeatherList = 3;

struct WeatherQuad
{
    VnVector4 q, a, b;
    uint32_t uiColour;
};

// Calls quadOf once for each quad it writes, in rising order, and does not keep it after
// returning. For 1200 quads it makes batches of 500, 500 and 200, the last with 1198 vertices and
// 1196 triangles. With 0 quads the loop does not run, which also keeps 6 * k - 2 from wrapping.
template <class QuadOf>
void DrawStrips(VnNodeBase* pMaterial, uint32_t uiQuads, const QuadOf& quadOf)
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims) return;
    static const float s_afUv[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (uint32_t uiFirst = 0; uiFirst < uiQuads; uiFirst += kQuadsPerStrip) {
        const uint32_t k = std::min(kQuadsPerStrip, uiQuads - uiFirst);
        const uint32_t uiVertices = 6 * k - 2;
        VnPrimReservation r;
        // A full strip's 2998 indices are one more than a plain holder takes (2997): it goes in a large one.
        const bool bLarge = uiVertices > VN_PRIM_MAX_RESERVE_INDICES;
        const int iReserved =
            bLarge ? pPrims->ReserveLargeVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, uiVertices, uiVertices, r,
                                                  kWeatherList)
                   : pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, uiVertices, uiVertices, r, kWeatherList);
        // A refused reservation drops this batch and the rest of the quads; batches committed
        // earlier stay.
        if (!iReserved) return;
        VnPrimDataPosCol* h = r.m_pHolder;
        uint32_t v = r.m_uiFirstVertex;
        uint16_t* pIndex = &h->m_pIndices[r.m_uiFirstIndex];
        // Writes one vertex and one index that names it. Indices count from the start of the
        // holder, not of this reservation, because v begins at m_uiFirstVertex.
        const auto put = [&](const VnVector4& p, uint32_t uiColour, int iCorner) {
            h->m_pPositions[v] = VnVector4{p.x, p.y, p.z, 0.0f};
            h->m_pColours[v] = uiColour;
            h->m_apUvs[0][2 * v] = s_afUv[iCorner][0];
            h->m_apUvs[0][2 * v + 1] = s_afUv[iCorner][1];
            *pIndex++ = static_cast<uint16_t>(v);
            ++v;
        };
        for (uint32_t j = 0; j < k; ++j) {
            const WeatherQuad w = quadOf(uiFirst + j);
            // The vectors a and b are half extents: the quad spans twice their length around q.
            const VnVector4 corners[4] = {w.q + w.a + w.b, w.q - w.a + w.b, w.q + w.a - w.b, w.q - w.a - w.b};
            // For two quads the vertices are 0 to 3, the repeats 4 and 5, then 6 to 9: ten in all,
            // or 6 * 2 - 2. Each quad's own corners start at an even place in the strip, so all
            // quads keep the same winding. The first quad has no leading repeat and the last no
            // trailing one.
            if (j > 0) put(corners[0], w.uiColour, 0);
            for (int c = 0; c < 4; ++c) put(corners[c], w.uiColour, c);
            if (j + 1 < k) put(corners[3], w.uiColour, 3);
        }
        // A strip has two triangles fewer than indices, and the degenerate ones are counted too.
        pPrims->Commit(r, uiVertices, 6 * k - 4, static_cast<int32_t>(uiVertices));
    }
}

uint32_t CountOf(float fMultiplier, uint32_t uiCount, VnLogOnce& log, const VnNodeBase& node)
{
    // The range checks run on the float, before the conversion that would be undefined for values
    // out of range. A multiplier of 1.5 on 101 points gives 151.5 and so 151; on 150000 it gives
    // 225000, which is cut to the limit.
    const float f = std::trunc(fMultiplier * static_cast<float>(uiCount));
    // Negated so that NaN lands here as well.
    if (!(f >= 0.0f)) {
        log.Log(1, "%s: a point count below 0 (or not a number); none kept", node.GetNameOrNoName());
        return 0;
    }
    if (f > static_cast<float>(VN_WEATHER_MAX_POINTS)) {
        log.Log(2, "%s: %.0f points asked for; %u kept", node.GetNameOrNoName(), static_cast<double>(f),
                VN_WEATHER_MAX_POINTS);
        return VN_WEATHER_MAX_POINTS;
    }
    return static_cast<uint32_t>(f);
}

// The material of that name among the materials' definitions, into rMaterial
// when it holds none yet.
void FindNamedMaterial(VnNodeRef& rMaterial, const VnString& name, VnMaterialManagerBase* pMaterials)
{
    // A reference already held wins over the name, so changing the name has no effect until the
    // reference is released.
    if (!rMaterial && !name.IsEmpty() && pMaterials) {
        VnNodeRef found;
        pMaterials->FindDefNodeByName(found, name.GetCStr());
        rMaterial = found.Get();
    }
}
} // namespace VnWeatherLocal
using namespace VnWeatherLocal;

// --- the nodes' shared start -------------------------------------------------------------

template <class TSelf, class TDef>
int VnSgWeatherOf<TSelf, TDef>::OnInit()
{
    // Seeding comes before Resize, which already draws random numbers to place the points.
    m_Random.Seed(NextSeed());
    static_cast<TSelf*>(this)->Resize();
    return VnSgTransformNode::OnInit();
}

template <class TSelf, class TDef>
int VnSgWeatherOf<TSelf, TDef>::Reset()
{
    // The generator is not seeded again here: the new points continue its sequence. The count is
    // read afresh, so changes to the definition or the multiplier take effect now.
    static_cast<TSelf*>(this)->Resize();
    return VnSgTransformNode::Reset();
}

template <class TSelf, class TDef>
void VnSgWeatherOf<TSelf, TDef>::Cleanup()
{
    static_cast<TSelf*>(this)->FreePoints();
    VnSgTransformNode::Cleanup();
}

template <class TSelf, class TDef>
const TDef* VnSgWeatherOf<TSelf, TDef>::GetWeatherDefinition() const
{
    return VnNodeAs<TDef>(GetDefinition());
}

template <class TSelf, class TDef>
uint32_t VnSgWeatherOf<TSelf, TDef>::GetPointCount()
{
    const TDef* d = GetWeatherDefinition();
    // Without a definition the count is 0, and Resize then leaves the arrays empty.
    return d ? CountOf(m_fNumPointsMultiplier, d->m_uiNumParticles, m_BadData, *this) : 0u;
}

// The template's members are defined in this file alone, so a further weather node type needs its
// own instantiation here and an extern declaration in the header.
template class VnSgWeatherOf<VnSgRain, VnDefRain>;
template class VnSgWeatherOf<VnSgRipples, VnDefRipples>;

// --- rain definition ------------------------------------------------------------------

void VnDefRain::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kWeatherIcon)) return;
    using VnParticleAttr::Add;
    Add(pTable, "NumParticles", VN_ATTR_UINT32, &m_uiNumParticles);
    Add(pTable, "FalloffDistance", VN_ATTR_FLOAT, &m_fFalloffDistance);
    Add(pTable, "ScaleX", VN_ATTR_FLOAT, &m_fScaleX);
    Add(pTable, "ScaleY", VN_ATTR_FLOAT, &m_fScaleY);
    Add(pTable, "Speed", VN_ATTR_FLOAT, &m_fSpeed);
    Add(pTable, "ColourRGB", kColour4, &m_vColourRGB);
    Add(pTable, "ColourA", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT, &m_vColourRGB.w);
    Add(pTable, "MaterialUIDName", VN_ATTR_STRING, &m_MaterialUIDName);
}

VnNodeBase* VnDefRain::GetMaterial()
{
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnWeatherLocal::FindNamedMaterial(m_Material, m_MaterialUIDName, pMaterials);
    // The kind check keeps a resource of another type from being drawn with as a material.
    if (!m_Material && GetResource() && GetResource()->IsKindOf(VnDefMaterialNode::ms_pTypeRecord))
        m_Material = GetResource();
    // The default is stored like a named material, so later calls return it without trying the
    // name again until m_Material is emptied.
    if (!m_Material && pMaterials) m_Material = pMaterials->GetDefaultMaterial();
    return m_Material.Get();
}

// --- rain instance ------------------------------------------------------------------------

void VnSgRain::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kWeatherIcon)) return;
    VnParticleAttr::Add(pTable, "GroundHeight", VN_ATTR_FLOAT, &m_fGroundHeight);
    VnParticleAttr::Add(pTable, "NumPointsMultiplier", VN_ATTR_FLOAT, &m_fNumPointsMultiplier);
}

// Places a drop anywhere in the box. Only the diagonal entries of the matrix scale it, so the box
// stays aligned to the world axes. With rowX.x = 1, a random 0.75 puts the drop 2.5 from the node
// in x; with the ground at 0, the node at height 8 and rowY.y = 1, a random 0.5 gives height 4.
void VnSgRain::SeedDrop(VnVector4& drop)
{
    const VnMatrix44& m = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const float gh = m_fGroundHeight;
    drop.x = m.vTran.x + m.vRowX.x * (m_Random.Next() - 0.5f) * 10.0f;
    drop.y = gh + m_Random.Next() * (m.vRowY.y * (m.vTran.y - gh));
    drop.z = m.vTran.z + m.vRowZ.z * (m_Random.Next() - 0.5f) * 10.0f;
    drop.w = 0.0f;
}

void VnSgRain::Resize()
{
    const uint32_t n = GetPointCount();
    m_Drops.assign(n, VnVector4{0.0f, 0.0f, 0.0f, 0.0f});
    // As long as m_Drops, so Render can store a pointer for every drop without growing it. The old
    // pointers are wiped because assigning m_Drops may have moved its storage.
    m_VisibleDrops.assign(n, nullptr);
    for (VnVector4& d : m_Drops) SeedDrop(d);
    // Render skips the node while this is above 0, so the rain first shows after the third update.
    m_uiReseedFrames = 3;
}

void VnSgRain::FreePoints()
{
    m_Drops.clear();
    m_VisibleDrops.clear();
}

void VnSgRain::Update()
{
    const VnDefRain* d = GetWeatherDefinition();
    if (!d) return;
    // The reseeded drops still fall in the same update.
    if (m_uiReseedFrames) {
        for (VnVector4& drop : m_Drops) SeedDrop(drop);
        --m_uiReseedFrames;
    }
    // At speed 4 and a time step of 0.25 each drop falls by 1.
    const float fFall = d->m_fSpeed * GetDeltaTime();
    const VnMatrix44& m = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const float gh = m_fGroundHeight;
    for (size_t i = m_Drops.size(); i-- > 0;) {
        VnVector4& drop = m_Drops[i];
        drop.y -= fFall;
        // A drop below the ground returns at a new x and z. The random part added to the top, 0 to
        // 0.999, spreads out drops that land in the same update; the distance fallen past the
        // ground is not carried over.
        if (drop.y < gh) {
            drop.x = m.vTran.x + m.vRowX.x * (m_Random.Next() - 0.5f) * 10.0f;
            // Respawned drops start at the top of the box: the ground height plus the box's height.
            drop.y = gh + (m.vTran.y - gh) * m.vRowY.y + m_Random.Next();
            drop.z = m.vTran.z + m.vRowZ.z * (m_Random.Next() - 0.5f) * 10.0f;
        }
    }
}

void VnSgRain::Render()
{
    // The const is cast away because GetMaterial stores the material it finds in the definition.
    VnDefRain* d = const_cast<VnDefRain*>(GetWeatherDefinition());
    VnMatrix44 camera;
    if (!d || m_Drops.empty() || m_uiReseedFrames || !DrawFrame(camera)) return;
    const VnVector4& C = camera.vTran;
    // Comparing squared distances saves a square root for each drop.
    const float fFalloffSq = d->m_fFalloffDistance * d->m_fFalloffDistance;
    uint32_t uiVisible = 0;
    for (const VnVector4& drop : m_Drops) {
        const float dx = C.x - drop.x, dy = C.y - drop.y, dz = C.z - drop.z;
        // Points into m_Drops, which must not be resized before DrawStrips has read the pointers.
        if (dx * dx + dy * dy + dz * dz <= fFalloffSq) m_VisibleDrops[uiVisible++] = &drop;
    }
    VnNodeBase* pMaterial = d->GetMaterial();
    const uint32_t uiColour = VnColour::FromUnit(d->m_vColourRGB);
    // The width follows the camera's X row but the height is the world's vertical, so the streaks
    // stay upright when the camera pitches or rolls.
    const VnVector4 a = camera.vRowX * d->m_fScaleX;
    const VnVector4 b{0.0f, d->m_fScaleY, 0.0f, 0.0f};
    DrawStrips(pMaterial, uiVisible, [&](uint32_t i) { return WeatherQuad{*m_VisibleDrops[i], a, b, uiColour}; });
}

void VnSgRain::DebugRender()
{
    VnDebugManager* p = VnDebugManager::GetInstance();
    if (!p) return;
    const VnMatrix44& m = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    VnMatrix44 t = VnMatrix44::MakeIdentity();
    // Scaling by 5 matches SeedDrop, whose random offset of -0.5 to 0.5 is multiplied by 10: with
    // rowX.x = 2 both reach 10 from the node.
    t.vRowX.x = 5.0f;
    t.vRowZ.z = 5.0f;
    // The height is left at 0 because the lines below pass world heights, from the ground to the
    // node.
    t.vTran = VnVector4{m.vTran.x, 0.0f, m.vTran.z, 1.0f};
    p->SetTransform(t);
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            p->DrawLine(0xFF80FF00u, VnVector4{sx * m.vRowX.x, m_fGroundHeight, sz * m.vRowZ.z, 0.0f},
                        VnVector4{sx * m.vRowX.x, m.vTran.y, sz * m.vRowZ.z, 0.0f}, nullptr);
    p->ResetTransform();
}

// --- ripples definition -----------------------------------------------------------------

void VnDefRipples::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kWeatherIcon)) return;
    using VnParticleAttr::Add;
    Add(pTable, "NumParticles", VN_ATTR_UINT32, &m_uiNumParticles);
    Add(pTable, "FalloffDistance", VN_ATTR_FLOAT, &m_fFalloffDistance);
    Add(pTable, "ScaleX", VN_ATTR_FLOAT, &m_fScaleX);
    Add(pTable, "Speed", VN_ATTR_FLOAT, &m_fSpeed);
    Add(pTable, "MaterialDefUid", VN_ATTR_STRING, &m_MaterialDefUid);
    Add(pTable, "ColourRGB", kColour4, &m_vColourRGB);
    Add(pTable, "ColourA", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT, &m_vColourRGB.w);
}

int VnDefRipples::Reset()
{
    // Released first, since GetMaterial would otherwise keep the held material and ignore a
    // changed name.
    m_Material.Release();
    GetMaterial();
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

void VnDefRipples::AssignNode(VnNodeBase* pNode)
{
    if (!pNode || !pNode->IsKindOf(VnDefMaterialNode::ms_pTypeRecord)) return;
    m_Material = pNode;
    // The name is stored along with the reference because Reset drops the reference and searches
    // by this name.
    m_MaterialDefUid = pNode->GetNameOrNoName();
}

VnNodeBase* VnDefRipples::GetMaterial()
{
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnWeatherLocal::FindNamedMaterial(m_Material, m_MaterialDefUid, pMaterials);
    return m_Material.Get();
}

// --- ripples instance ----------------------------------------------------------------------

void VnSgRipples::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (VnParticleAttr::DeclareOwn(ms_pTypeRecord, pTable, kWeatherIcon))
        VnParticleAttr::Add(pTable, "NumPointsMultiplier", VN_ATTR_FLOAT, &m_fNumPointsMultiplier);
}

// Picks a point on the node's local square, from -5 to just under 5 in x and z, and takes it
// through the whole world matrix, so unlike the rain's box the area turns and tilts with the node.
VnVector4 VnSgRipples::RandomPoint()
{
    const float x = 10.0f * (m_Random.Next() - 0.5f);
    const float z = 10.0f * (m_Random.Next() - 0.5f);
    VnVector4 out;
    VnVector3(VnVector4{x, 0.0f, z, 0.0f}).TransformPoint(out, GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
    out.w = 0.0f;
    return out;
}

// The arrays share one length, and index i means the same ripple in m_Positions and m_Sizes. Sizes
// start anywhere from 0 up to the full scale so that the ripples are not in step.
void VnSgRipples::Resize()
{
    const VnDefRipples* d = GetWeatherDefinition();
    const uint32_t n = GetPointCount();
    m_Positions.resize(n);
    m_Sizes.resize(n);
    m_VisibleRipples.assign(n, -1);
    for (uint32_t i = 0; i < n; ++i) {
        m_Positions[i] = RandomPoint();
        m_Sizes[i] = m_Random.Next() * (d ? d->m_fScaleX : 0.0f);
    }
    // Render waits for this to be cleared, so these first positions are not drawn.
    m_uiNeedsSeed = 1;
}

void VnSgRipples::FreePoints()
{
    m_Positions.clear();
    m_Sizes.clear();
    m_VisibleRipples.clear();
}

void VnSgRipples::Update()
{
    const VnDefRipples* d = GetWeatherDefinition();
    if (!d) return;
    if (m_uiNeedsSeed) {
        for (size_t i = 0; i < m_Positions.size(); ++i) {
            m_Positions[i] = RandomPoint();
            m_Sizes[i] = m_Random.Next() * d->m_fScaleX;
        }
        m_uiNeedsSeed = 0;
    }
    const float fGrow = d->m_fSpeed * GetDeltaTime();
    for (size_t i = m_Positions.size(); i-- > 0;) {
        m_Sizes[i] += fGrow;
        // A ripple past its full size moves elsewhere and starts at a size of 0 or below, which
        // hides it while it grows back to 0. With ScaleX 2, speed 1 and a random 0.5 it starts at
        // -1: one unit of time hidden, then two growing.
        if (d->m_fScaleX < m_Sizes[i]) {
            m_Positions[i] = RandomPoint();
            m_Sizes[i] = -(m_Random.Next() * d->m_fScaleX);
        }
    }
}

void VnSgRipples::Render()
{
    VnDefRipples* d = const_cast<VnDefRipples*>(GetWeatherDefinition());
    VnMatrix44 camera;
    // A ScaleX of 0 has to stop here because the fade below divides by it.
    if (!d || m_Positions.empty() || m_uiNeedsSeed || d->m_fScaleX == 0.0f || !DrawFrame(camera)) return;
    VnNodeBase* pMaterial = d->GetMaterial();
    // The fallback is chosen on each draw and not stored in the definition, so a named material
    // that turns up later is still found.
    if (!pMaterial) {
        VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
        pMaterial = pMaterials ? pMaterials->GetDefaultMaterial() : nullptr;
    }
    const VnVector4& C = camera.vTran;
    const float fFalloffSq = d->m_fFalloffDistance * d->m_fFalloffDistance;
    uint32_t uiVisible = 0;
    for (size_t i = 0; i < m_Positions.size(); ++i) {
        const VnVector4& q = m_Positions[i];
        const float dx = C.x - q.x, dy = C.y - q.y, dz = C.z - q.z;
        // Ripples still waiting at a size of 0 or below are left out.
        if (m_Sizes[i] > 0.0f && dx * dx + dy * dy + dz * dz <= fFalloffSq)
            m_VisibleRipples[uiVisible++] = static_cast<int32_t>(i);
    }
    // The top byte is cleared so that each ripple can put its own alpha there.
    const uint32_t uiColour = VnColour::FromUnit(d->m_vColourRGB) & 0x00FFFFFFu;
    DrawStrips(pMaterial, uiVisible, [&](uint32_t k) {
        const int32_t i = m_VisibleRipples[k];
        const float s = m_Sizes[i];
        // Alpha falls as the ripple grows: at size 0.5 with ScaleX 2 and a colour w of 1 it is
        // 0.75, or 191.25 before conversion to a byte. The min keeps it from turning negative when
        // a size exceeds ScaleX.
        const float fAlpha = (1.0f - std::min(s / d->m_fScaleX, 1.0f)) * d->m_vColourRGB.w;
        // Both half extents lie on the world's X and Z axes, so the squares stay level even when
        // the node is tilted.
        return WeatherQuad{m_Positions[i], VnVector4{s, 0.0f, 0.0f, 0.0f}, VnVector4{0.0f, 0.0f, s, 0.0f},
                           uiColour | (VnColour::ToByte(fAlpha * 255.0f) << 24)};
    });
}

void VnSgRipples::DebugRender()
{
    VnDebugManager* p = VnDebugManager::GetInstance();
    if (!p) return;
    // Uses the same matrix as RandomPoint, so the outline of 5 to each side bounds the area where
    // ripples appear.
    p->SetTransform(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
    const VnVector4 c[4] = {{-5, 0, -5, 0}, {5, 0, -5, 0}, {5, 0, 5, 0}, {-5, 0, 5, 0}};
    // The remainder joins the last corner back to the first.
    for (int i = 0; i < 4; ++i) p->DrawLine(0xFF80FF80u, c[i], c[(i + 1) % 4], nullptr);
    p->DrawLine(0xFF80FF80u, VnVector4{0, 0, 5, 0}, VnVector4{0, 0, -5, 0}, nullptr);
    p->DrawLine(0xFF80FF80u, VnVector4{5, 0, 0, 0}, VnVector4{-5, 0, 0, 0}, nullptr);
    p->ResetTransform();
}

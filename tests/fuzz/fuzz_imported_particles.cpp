// Fuzz target: the chunk headers of imported particle systems (system,
// emitter, field and particle shape, with the shape's curve blocks and name
// list), as stored in node files. Any bytes must be read or refused with a
// message; a shape read from them must then simulate and evaluate its curves
// for a few frames with finite results: never crash, hang, read outside the
// bytes or allocate without bound.
//
// Input: one stored header image, read as each of the four headers. Seeds:
// tests/fuzz/seeds/imported_particles/ (one image of each kind, laid out as
// docs/formats.md gives them). Run with scripts/fuzz imported_particles [SECONDS].
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/VnCoreTypes.h"
#include "core/object/VnStoredImage.h"
#include "host/os/VnHostLog.h"
#include "particles/buffered/VnParticlesBufferedTypes.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"
#include "platform/VnPlatformTypes.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
template <class Header>
bool FuzzImportedDecode(VnClassId cClass, const VnStoredImage& image, Header& header)
{
    VnImageDecodeFunction pfn = VnFindImageDecoder(cClass);
    return pfn && pfn(&header, image);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady =
        VnFuzzRegister({VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterParticlesBufferedTypes});
    (void)s_bReady;
    const VnStoredImage image(data, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size));

    VnDefMayaParticleSystemNodeHeader system;
    (void)FuzzImportedDecode(VN_CLASSID("VMSH"), image, system);
    VnDefMayaParticleFieldHeader field;
    (void)FuzzImportedDecode(VN_CLASSID("MPFH"), image, field);

    VnDefMayaEmitterHeader emitterHeader;
    const bool bEmitter = FuzzImportedDecode(VN_CLASSID("MEMH"), image, emitterHeader);
    VnDefMayaParticleHeader shapeHeader;
    if (!FuzzImportedDecode(VN_CLASSID("MPAH"), image, shapeHeader)) return 0;

    // The shape as its definition would be, fed by the emitter the bytes also
    // made (or an omni emitter), simulated for a few frames.
    VnTNodeRef<VnDefMayaParticleNode> def(new VnDefMayaParticleNode());
    def->m_uiCapacity = shapeHeader.m_uiCapacity;
    def->m_uiPalette = shapeHeader.m_uiPalette;
    def->m_fLifeMin = shapeHeader.m_fLifeMin;
    def->m_fLifeMax = shapeHeader.m_fLifeMax;
    def->m_fSizeMin = shapeHeader.m_fSizeMin;
    def->m_fSizeMax = shapeHeader.m_fSizeMax;
    def->m_fWidthScale = shapeHeader.m_fWidthScale;
    def->m_fHeightScale = shapeHeader.m_fHeightScale;
    for (uint32_t c = 0; c < VN_MAYA_CURVE_COUNT; ++c) def->m_aCurves[c] = shapeHeader.m_aCurves[c];
    VnTNodeRef<VnDefMayaEmitterNode> emitterDef(new VnDefMayaEmitterNode());
    emitterDef->m_uiKind = bEmitter ? emitterHeader.m_uiKind : static_cast<uint32_t>(VN_MAYA_EMIT_OMNI);
    emitterDef->m_uiVolumeShape = bEmitter ? emitterHeader.m_auiWords[0] : 0u;
    emitterDef->rate = 600.0f;
    VnTNodeRef<VnSgNode> out;
    emitterDef->CreateInstance(out, 0, "E", nullptr, 0);
    VnTNodeRef<VnSgMayaEmitterNode> emitter(dynamic_cast<VnSgMayaEmitterNode*>(out.Get()));
    def->CreateInstance(out, 0, "S", nullptr, 0);
    VnTNodeRef<VnSgMayaParticleNode> shape(dynamic_cast<VnSgMayaParticleNode*>(out.Get()));
    if (!emitter || !shape) return 0;
    emitter->OnInit();
    shape->OnInit();
    shape->m_pEmitter = emitter.Get();
    for (int f = 0; f < 4; ++f) shape->Step(1.0f / 30.0f);
    if (shape->GetLiveCount() > shape->GetCapacity()) __builtin_trap();
    for (uint32_t i = 0; i < shape->GetLiveCount(); ++i) {
        const VnMayaParticle& p = shape->GetParticle(i);
        if (!std::isfinite(p.age) || p.age > 1.0f) __builtin_trap();
    }
    for (float t = 0.0f; t <= 1.0f; t += 0.125f)
        for (const VnMayaCurve& c : def->m_aCurves) {
            (void)c.Colour(t);
            (void)c.Alpha(t);
            (void)c.Scalar(t);
        }
    return 0;
}

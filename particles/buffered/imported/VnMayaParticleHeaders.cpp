// The stored images of the imported particle headers (docs/formats.md,
// "Imported particle systems"): the 176-byte system header (the transform
// part every header starts with), the 352-byte emitter, 288-byte field and
// 320-byte particle-shape headers, and the curve blocks and name lists the
// shape header reaches through its slots. Every offset, count, kind and
// number is checked before it is taken; a header that fails refuses its file.
#include <cmath>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"

namespace VnMayaHeaderArea
{
// Tests the words from uiFrom up to but not including uiTo, so 112 to 176 covers the 16 matrix
// floats. It does no size check of its own; callers first make sure that the image holds the
// range.
bool Finite(const VnStoredImage& image, uint32_t uiFrom, uint32_t uiTo)
{
    for (uint32_t uiAt = uiFrom; uiAt < uiTo; uiAt += 4)
        if (!std::isfinite(image.F32(uiAt))) return false;
    return true;
}

// Its result is the 0 with which a decoder reports failure, so a check can log and leave in one
// return statement.
int Refuse(const VnChunkHeaderBase& header, const char* pcKind, const std::string& what)
{
    VnLog("Imported particle %s header \"%s\": %s; refused.", pcKind, header.m_name.GetCStr(), what.c_str());
    return 0;
}

// The transform part every header starts with: flags at 104, channel at 108, matrix at 112.
int DecodeCommon(VnDefMayaParticleSystemNodeHeader& header, const VnStoredImage& image, uint32_t uiSize,
                 const char* pcKind)
{
    // This must come first: the fixed offsets read here and later in each decoder all lie below
    // uiSize, so one test covers them. The block behind a curve slot or the names needs its own.
    if (!image.Has(0, uiSize))
        return Refuse(header, pcKind,
                      std::to_string(image.GetSize()) + " bytes where " + std::to_string(uiSize) + " are needed");
    if (!Finite(image, 112, 176)) return Refuse(header, pcKind, "a matrix value is not a finite number");
    header.m_uiTransformFlags = image.U32(104);
    header.m_iAnimatorChannel = image.I32(108);
    // The matrix is stored row by row: i = 7 reads offset 140 into row 1, column 3.
    for (int i = 0; i < 16; ++i) header.m_LocalMatrix.At(i / 4, i % 4) = image.F32(112 + 4 * i);
    return 1;
}

// Reads four vectors 16 bytes apart, 64 bytes in all. The fourth word of each is dropped and w
// becomes 0.
void Boxes(const VnStoredImage& image, uint32_t uiAt, VnVector4* pOut)
{
    for (int b = 0; b < 4; ++b)
        pOut[b] = VnVector4(image.F32(uiAt + 16 * b), image.F32(uiAt + 16 * b + 4), image.F32(uiAt + 16 * b + 8), 0.0f);
}

// A system header has nothing beyond the transform part, so the common decoding does all the work.
int DecodeSystemHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefMayaParticleSystemNodeHeader>(pObject);
    if (!pHeader) return 0;
    return DecodeCommon(*pHeader, image, VN_MAYA_SYSTEM_HEADER_SIZE, "system");
}

// An object of another type gives 0 without a log line. By the time a later check refuses, the
// transform part is already stored in the header, but none of the emitter's own values are.
int DecodeEmitterHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefMayaEmitterHeader>(pObject);
    if (!pHeader || !DecodeCommon(*pHeader, image, VN_MAYA_EMITTER_HEADER_SIZE, "emitter")) return 0;
    // The gap from 272 to 280 holds the kind and the volume shape, which are whole numbers and get
    // range checks instead. The first range also takes in the fourth words that are dropped below,
    // so a non-finite one there refuses the header too.
    if (!Finite(image, 176, 272) || !Finite(image, 280, 340))
        return Refuse(*pHeader, "emitter", "a direction, box, rate or speed is not a finite number");
    const uint32_t uiKind = image.U32(272);
    // Emit has a case for each of these three kinds, and any other would give particles without
    // offset or velocity.
    if (uiKind != VN_MAYA_EMIT_DIRECTIONAL && uiKind != VN_MAYA_EMIT_OMNI && uiKind != VN_MAYA_EMIT_VOLUME)
        return Refuse(*pHeader, "emitter", "emitter kind " + std::to_string(uiKind) + " is not 0, 1 or 4");
    if (image.U32(276) > 2)
        return Refuse(*pHeader, "emitter", "volume shape " + std::to_string(image.U32(276)) + " is not 0, 1 or 2");
    if (image.F32(280) < 0.0f) return Refuse(*pHeader, "emitter", "the rate is below 0");
    pHeader->m_vDirection = VnVector4(image.F32(176), image.F32(180), image.F32(184), 0.0f);
    for (int i = 0; i < 3; ++i) pHeader->m_afCopied192[i] = image.F32(192 + 4 * i);
    Boxes(image, 208, pHeader->m_aBoxes);
    pHeader->m_uiKind = uiKind;
    // The words are kept raw because floats and whole numbers are mixed. Word i comes from offset
    // 276 + 4 * i, so word 1 is the rate at 280; CreateDefNode turns the ones it needs back into
    // floats.
    for (int i = 0; i < 17; ++i) pHeader->m_auiWords[i] = image.U32(276 + 4 * i);
    pHeader->m_uiLoop = image.U32(344);
    return 1;
}

// Follows the emitter's pattern: the common part first, then the checks, then the field's own
// values, which are stored together once nothing can fail any more.
int DecodeFieldHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefMayaParticleFieldHeader>(pObject);
    if (!pHeader || !DecodeCommon(*pHeader, image, VN_MAYA_FIELD_HEADER_SIZE, "field")) return 0;
    const uint32_t uiKind = image.U32(176);
    // These are the kinds that the field instance's Apply acts on.
    if (uiKind < 1 || uiKind > 5)
        return Refuse(*pHeader, "field", "field kind " + std::to_string(uiKind) + " is not 1 to 5");
    // The options at 192 are a flag word, so the ranges leave them out; read as a float, a valid
    // set of flags could look non-finite.
    if (!Finite(image, 180, 192) || !Finite(image, 208, 220) || !Finite(image, 224, 288))
        return Refuse(*pHeader, "field", "a magnitude, distance, direction or box is not a finite number");
    pHeader->m_uiKind = uiKind;
    pHeader->m_fMagnitude = image.F32(180);
    pHeader->m_fAttenuation = image.F32(184);
    pHeader->m_fMaxDistance = image.F32(188);
    pHeader->m_uiOptions = image.U32(192);
    pHeader->m_vDirection = VnVector4(image.F32(208), image.F32(212), image.F32(216), 0.0f);
    Boxes(image, 224, pHeader->m_aBoxes);
    return 1;
}

// A curve block (our layout): key count n at 0 (1 .. 256), its role at 4,
// minimum and maximum at 8 and 12, then n keys of a time (0 .. 1, not
// decreasing) and a value word.
bool DecodeCurve(const VnStoredImage& image, uint32_t uiSlot, uint32_t uiRole, VnMayaCurve& out, std::string& why)
{
    // The order of the names must match the role numbers, since uiRole indexes the table directly.
    static const char* const s_apcRoles[VN_MAYA_CURVE_COUNT] = {"colour", "alpha", "height", "width", "angle"};
    const std::string name = std::string(s_apcRoles[uiRole]) + " curve";
    uint32_t uiAt = 0;
    if (!image.Slot(uiSlot, uiAt, VN_MAYA_PARTICLE_HEADER_SIZE)) {
        why = "the " + name + " lies outside the header";
        return false;
    }
    // Starting from an empty curve keeps the keys of an earlier decode from staying in front of
    // the new ones.
    out = VnMayaCurve();
    // Offset 0 means that the shape has no such curve. That is no error: bPresent stays false and
    // Step leaves the particle's own value in place.
    if (uiAt == 0) return true;
    if ((uiAt & 3u) != 0 || !image.Has(uiAt, 16)) {
        why = "the " + name + " lies outside the header";
        return false;
    }
    const uint32_t n = image.U32(uiAt);
    // The upper bound also limits the key data to 256 * 8 = 2048 bytes before its extent is
    // checked.
    if (n == 0 || n > VN_MAYA_MAX_CURVE_KEYS) {
        why = "the " + name + " has " + std::to_string(n) + " keys (1 to 256)";
        return false;
    }
    // The block must name the role of the slot it was reached through. Colour and alpha values are
    // whole numbers and the others floats, so a mix-up would misread each value.
    if (image.U32(uiAt + 4) != uiRole) {
        why = "the " + name + " block is marked as role " + std::to_string(image.U32(uiAt + 4));
        return false;
    }
    if (!image.Has(uiAt + 16, static_cast<uint64_t>(n) * 8)) {
        why = "the " + name + "'s keys run past the header";
        return false;
    }
    if (!Finite(image, uiAt + 8, uiAt + 16)) {
        why = "the " + name + "'s range is not finite";
        return false;
    }
    out.fMin = image.F32(uiAt + 8);
    out.fMax = image.F32(uiAt + 12);
    float fLast = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        const float t = image.F32(uiAt + 16 + 8 * k);
        const uint32_t v = image.U32(uiAt + 20 + 8 * k);
        // fLast starts at 0, so a negative first time fails the same test as a falling one. Equal
        // times pass and make a step in the curve. The finite test is needed because a NaN would
        // slip through both comparisons.
        if (!std::isfinite(t) || t < fLast || t > 1.0f) {
            why = "the " + name + "'s key times are not ascending from 0 to 1";
            return false;
        }
        fLast = t;
        // Step shifts the alpha into the top byte of the colour, where anything past 255 would
        // lose its high bits.
        if (uiRole == VN_MAYA_CURVE_ALPHA && v > 255) {
            why = "the alpha curve holds " + std::to_string(v) + ", past 255";
            return false;
        }
        // This relies on height, width and angle having the role numbers from VN_MAYA_CURVE_HEIGHT
        // up. Colour values are not checked, as the colour curve uses only their low 24 bits.
        if (uiRole >= VN_MAYA_CURVE_HEIGHT && !std::isfinite(image.F32(uiAt + 20 + 8 * k))) {
            why = "the " + name + " holds a value that is not a finite number";
            return false;
        }
        out.times.push_back(t);
        out.values.push_back(v);
    }
    // Set last, so a curve refused halfway never counts as present.
    out.bPresent = true;
    return true;
}

int DecodeParticleHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefMayaParticleHeader>(pObject);
    if (!pHeader || !DecodeCommon(*pHeader, image, VN_MAYA_PARTICLE_HEADER_SIZE, "particle")) return 0;
    // The gaps hold the capacity, the palette and the flag words, which are not floats.
    if (!Finite(image, 176, 200) || !Finite(image, 208, 220) || !Finite(image, 236, 260))
        return Refuse(*pHeader, "particle", "a colour, life, angle or size is not a finite number");
    if (image.F32(192) < 0.0f || image.F32(196) < 0.0f) return Refuse(*pHeader, "particle", "a lifetime is below 0");
    // The number picks one of the six entries of kPalettes.
    if (image.U32(204) > 5)
        return Refuse(*pHeader, "particle", "palette " + std::to_string(image.U32(204)) + " is not 0 to 5");
    pHeader->m_vColour = VnVector4(image.F32(176), image.F32(180), image.F32(184), image.F32(188));
    pHeader->m_fLifeMin = image.F32(192);
    pHeader->m_fLifeMax = image.F32(196);
    // More than a shape can keep is read as the most it can.
    pHeader->m_uiCapacity = std::min(image.U32(200), VN_MAYA_MAX_PARTICLES);
    pHeader->m_uiPalette = image.U32(204);
    pHeader->m_fRotationOffset = image.F32(208);
    pHeader->m_fWidthScale = image.F32(212);
    pHeader->m_fHeightScale = image.F32(216);
    pHeader->m_uiDrawFlags = image.U32(220);
    pHeader->m_uiFaceVelocity = image.U32(224);
    pHeader->m_fStartAngleMin = image.F32(236);
    pHeader->m_fStartAngleMax = image.F32(240);
    pHeader->m_fRotationSpeedMin = image.F32(244);
    pHeader->m_fRotationSpeedMax = image.F32(248);
    pHeader->m_fSizeMin = image.F32(252);
    pHeader->m_fSizeMax = image.F32(256);
    pHeader->m_iMaterialIndex = image.I32(260);
    std::string why;
    // The five slots lie 8 bytes apart at 268, 276, 284, 292 and 300, with the slot of the names
    // next at 308. The first bad curve refuses the whole header with its own reason.
    for (uint32_t c = 0; c < VN_MAYA_CURVE_COUNT; ++c)
        if (!DecodeCurve(image, 268 + 8 * c, c, pHeader->m_aCurves[c], why)) return Refuse(*pHeader, "particle", why);
    // The names: name count zero-terminated texts in a row.
    const uint32_t uiNames = image.U32(232);
    if (uiNames > VN_MAYA_MAX_NAMES)
        return Refuse(*pHeader, "particle", std::to_string(uiNames) + " names, more than 64");
    uint32_t uiAt = 0;
    if (!image.Slot(308, uiAt, VN_MAYA_PARTICLE_HEADER_SIZE))
        return Refuse(*pHeader, "particle", "the names lie outside the header");
    pHeader->m_Names.clear();
    if (uiNames > 0 && uiAt == 0) return Refuse(*pHeader, "particle", "names are counted but none are stored");
    for (uint32_t i = 0; i < uiNames; ++i) {
        std::string name;
        if (!image.TextAt(uiAt, name))
            return Refuse(*pHeader, "particle", "name " + std::to_string(i) + " runs past the header");
        // The extra 1 steps over the terminating zero: a five-letter name at 400 puts the next one
        // at 406.
        uiAt += static_cast<uint32_t>(name.size()) + 1;
        pHeader->m_Names.push_back(std::move(name));
    }
    return 1;
}
} // namespace VnMayaHeaderArea

// The four ids must be those under which VnRegisterMayaParticleTypes registers the header types.
void VnRegisterMayaParticleDecoders()
{
    using namespace VnMayaHeaderArea;
    VnRegisterImageDecoder(VN_CLASSID("VMSH"), &DecodeSystemHeader);
    VnRegisterImageDecoder(VN_CLASSID("MEMH"), &DecodeEmitterHeader);
    VnRegisterImageDecoder(VN_CLASSID("MPFH"), &DecodeFieldHeader);
    VnRegisterImageDecoder(VN_CLASSID("MPAH"), &DecodeParticleHeader);
}

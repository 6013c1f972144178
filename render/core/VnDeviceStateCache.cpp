/*
 * Filters device calls by comparing them with a stored copy. A state or bind setter returns early
 * when the entry is known and equal; otherwise it stores the value, forwards it if there is a
 * device, and counts it as sent. Constants within the cached registers take a longer way: the
 * setters write the shadow arrays and note dirty ranges, and the upload waits for FlushConstants
 * or a full list. Callers must therefore flush before they draw. Code that changes the device
 * directly must correct the matching entry here, or later calls are filtered against a stale
 * value. Nothing is locked, so calls must not overlap between threads.
 */
#include "render/core/VnDeviceStateCache.h"

#include <cstring>

#include "host/gpu/VnGpuDevice.h"

// Only the last range is tried for merging. Marking 4, 5, 6 leaves the single range {4, 3}, while
// 4, 6, 5 leaves three ranges. Overlapping marks are kept as they come; they cost a repeated
// upload but do not change the result.
bool VnDirtyRangeList::Mark(uint32_t uiFirst, uint32_t uiCount)
{
    // An empty mark would otherwise use up a slot for an upload of nothing.
    if (uiCount == 0) return true;
    if (m_uiCount) {
        VnDirtyRange& rLast = m_aRanges[m_uiCount - 1];
        if (uiFirst == rLast.m_uiFirst + rLast.m_uiCount) {
            rLast.m_uiCount += uiCount;
            return true;
        }
    }
    // Tested after the merge, so a full list can still extend its last range. On false the list is
    // unchanged and the caller has to mark again after emptying it.
    if (m_uiCount >= kCapacity) return false;
    m_aRanges[m_uiCount++] = {uiFirst, uiCount};
    return true;
}

VnDeviceStateCache& VnDeviceStateCache::GetInstance()
{
    static VnDeviceStateCache s_cache;
    return s_cache;
}

VnDeviceStateCache::VnDeviceStateCache() { Clear(); }

// Leaves the device pointer, the material words, the force mask and the counters alone. Dirty
// ranges are dropped, not uploaded.
void VnDeviceStateCache::Clear()
{
    std::memset(m_auiRender, 0, sizeof m_auiRender);
    std::memset(m_auiSampler, 0, sizeof m_auiSampler);
    std::memset(m_auiStage, 0, sizeof m_auiStage);
    m_RenderKnown.reset();
    m_SamplerKnown.reset();
    m_StageKnown.reset();
    for (auto& rp : m_apTextures) rp = nullptr;
    m_TextureKnown.reset();
    for (Stream& rStream : m_aStreams) rStream = Stream();
    m_StreamKnown.reset();
    m_pIndices = nullptr;
    m_pDecl = nullptr;
    m_pVertexShader = nullptr;
    m_pPixelShader = nullptr;
    m_bIndicesKnown = m_bDeclKnown = m_bVertexShaderKnown = m_bPixelShaderKnown = false;
    m_bViewportKnown = false;
    m_bColourSurfaceKnown = false;
    m_pColourSurface = nullptr;
    ClearConstantShadows();
    m_VertexDirty.Empty();
    m_PixelDirty.Empty();
}

// Constants have no known flag: after this a block of zeroes compares equal and is not sent, which
// is why VnProbeDeviceCaps uploads its zeroes itself. The dirty lists are not touched, so a range
// still pending would upload zeroes.
void VnDeviceStateCache::ClearConstantShadows()
{
    std::memset(m_afVertex, 0, sizeof m_afVertex);
    std::memset(m_afPixel, 0, sizeof m_afPixel);
}

void VnDeviceStateCache::ResetRenderStates()
{
    // Makes every entry unknown first, so the calls below get past the filter even where the value
    // is the one cached before.
    Clear();
    // The device defaults the renderer relies on.
    SetRenderState(VnGpuRS_CullMode, VnGpuCull_CCW);
    SetRenderState(VnGpuRS_AlphaBlendEnable, 0);
    SetRenderState(VnGpuRS_AlphaTestEnable, 0);
    SetRenderState(VnGpuRS_ZWriteEnable, 1);
    SetRenderState(VnGpuRS_ZEnable, 1);
    SetRenderState(VnGpuRS_AlphaFunc, VnGpuCmp_Greater);
    SetRenderState(VnGpuRS_ZFunc, VnGpuCmp_LessEqual);
    SetRenderState(VnGpuRS_BlendOp, VnGpuBlendOp_Add);
    // Together with the next line this is ordinary transparency, source * alpha + target * (1 -
    // alpha). It takes effect once a caller turns blending on, which is off above.
    SetRenderState(VnGpuRS_SrcBlend, VnGpuBlend_SrcAlpha);
    SetRenderState(VnGpuRS_DestBlend, VnGpuBlend_InvSrcAlpha);
    SetRenderState(VnGpuRS_FillMode, VnGpuFill_Solid);
    SetRenderState(VnGpuRS_AlphaRef, 0);
    SetRenderState(VnGpuRS_Lighting, 0);
    SetRenderState(VnGpuRS_DitherEnable, 1);
    SetRenderState(VnGpuRS_StencilEnable, 0);
    SetRenderState(VnGpuRS_StencilRef, 3);
    SetRenderState(VnGpuRS_StencilMask, 0xFFFFFFFFu);
    SetRenderState(VnGpuRS_StencilWriteMask, 0xFFFFFFFFu);
    SetRenderState(VnGpuRS_StencilFunc, VnGpuCmp_Equal);
    SetRenderState(VnGpuRS_StencilFail, VnGpuStencilOp_Keep);
    SetRenderState(VnGpuRS_StencilZFail, VnGpuStencilOp_Keep);
    SetRenderState(VnGpuRS_StencilPass, VnGpuStencilOp_Keep);
    for (uint32_t ui = 0; ui < kSamplerCount; ++ui) SetSamplerState(ui, VnGpuSamp_BorderColor, 0xFFFFFFFFu);
    SetSamplerState(0, VnGpuSamp_MipFilter, VnGpuFilter_None);
    for (uint32_t ui = 0; ui < 4; ++ui) {
        SetTextureStageState(ui, VnGpuTSS_TextureTransformFlags, 0);
        // Each stage reads the texture coordinate set with its own number. Only stages 0 to 3 are
        // set; the others stay unknown until someone sets them.
        SetTextureStageState(ui, VnGpuTSS_TexCoordIndex, ui);
    }
}

// --- states ---

bool VnDeviceStateCache::SetRenderState(uint32_t uiState, uint32_t uiValue)
{
    // States beyond the table skip both the comparison and the store, so they are sent each time.
    if (uiState < kRenderStateCount) {
        if (m_RenderKnown[uiState] && m_auiRender[uiState] == uiValue) return Filtered();
        m_auiRender[uiState] = uiValue;
        m_RenderKnown.set(uiState);
    }
    if (m_pDevice) m_pDevice->SetRenderState(uiState, uiValue);
    // True means the call got past the filter; it is also the answer when no device is set.
    return Sent();
}

bool VnDeviceStateCache::SetSamplerState(uint32_t uiSampler, uint32_t uiState, uint32_t uiValue)
{
    if (uiSampler < kSamplerCount && uiState < kSamplerStateCount) {
        // Known bits lie in one row per sampler: sampler 2, state 5 is bit 2 * 16 + 5 = 37. Both
        // indices must be in range first, since state 16 would land on the next sampler's bit 0.
        const uint32_t uiBit = uiSampler * kSamplerStateCount + uiState;
        if (m_SamplerKnown[uiBit] && m_auiSampler[uiSampler][uiState] == uiValue) return Filtered();
        m_auiSampler[uiSampler][uiState] = uiValue;
        m_SamplerKnown.set(uiBit);
    }
    if (m_pDevice) m_pDevice->SetSamplerState(uiSampler, uiState, uiValue);
    return Sent();
}

bool VnDeviceStateCache::SetTextureStageState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue)
{
    if (uiStage < kStageCount && uiState < kStageStateCount) {
        // The same layout with 34 states to a stage: stage 1, state 11 is bit 45.
        const uint32_t uiBit = uiStage * kStageStateCount + uiState;
        if (m_StageKnown[uiBit] && m_auiStage[uiStage][uiState] == uiValue) return Filtered();
        m_auiStage[uiStage][uiState] = uiValue;
        m_StageKnown.set(uiBit);
    }
    if (m_pDevice) m_pDevice->SetTextureStageState(uiStage, uiState, uiValue);
    return Sent();
}

// A bound object is kept alive by the device's own reference, so a cached
// pointer names a live object. A refused bind leaves the entry unknown: the
// object may go and its address come back as another.
template <class TKnown, class T, class TBind>
bool VnDeviceStateCache::BindObject(TKnown&& rKnown, T*& rpBound, T* pObject, TBind bind)
{
    // rKnown is either a bool or the proxy a bitset returns for one bit. The proxy is a temporary,
    // hence the forwarding reference in the signature.
    if (rKnown && rpBound == pObject) return Filtered();
    rpBound = pObject;
    // Without a device the entry counts as known, so binds cached before a device is set are
    // filtered afterwards unless Clear runs in between.
    rKnown = !m_pDevice || !VnGpuFailed(bind(*m_pDevice));
    // True even if the device refused the bind; the entry is then unknown, and the next call with
    // the same object tries again.
    return Sent();
}

bool VnDeviceStateCache::SetTexture(uint32_t uiSampler, VnGpuBaseTexture* pTexture)
{
    // Has to come before the tables are indexed below.
    if (uiSampler >= kSamplerCount) {
        if (m_pDevice) m_pDevice->SetTexture(uiSampler, pTexture);
        return Sent();
    }
    return BindObject(m_TextureKnown[uiSampler], m_apTextures[uiSampler], pTexture,
                      [&](VnGpuDevice& rDevice) { return rDevice.SetTexture(uiSampler, pTexture); });
}

bool VnDeviceStateCache::SetStreamSource(uint32_t uiStream, VnGpuVertexBuffer* pBuffer, uint32_t uiOffset,
                                         uint32_t uiStride)
{
    if (uiStream >= kStreamCount) {
        if (m_pDevice) m_pDevice->SetStreamSource(uiStream, pBuffer, uiOffset, uiStride);
        return Sent();
    }
    Stream& rStream = m_aStreams[uiStream];
    // Offset and stride mean nothing without a buffer. Zeroing them makes all unbinds compare
    // equal, so (null, 16, 32) after (null, 0, 0) is filtered.
    if (!pBuffer) uiOffset = uiStride = 0;
    if (m_StreamKnown[uiStream] && rStream.m_pBuffer == pBuffer && rStream.m_uiOffset == uiOffset &&
        rStream.m_uiStride == uiStride)
        return Filtered();
    rStream = {pBuffer, uiOffset, uiStride};
    // Three values make up the entry, so BindObject does not fit, but its rule is kept: a refused
    // bind leaves the stream unknown.
    const bool bOk = !m_pDevice || !VnGpuFailed(m_pDevice->SetStreamSource(uiStream, pBuffer, uiOffset, uiStride));
    m_StreamKnown[uiStream] = bOk;
    return Sent();
}

bool VnDeviceStateCache::SetIndices(VnGpuIndexBuffer* pBuffer)
{
    // The lambda captures by reference, which is fine because BindObject runs it before returning
    // and does not keep it.
    return BindObject(m_bIndicesKnown, m_pIndices, pBuffer,
                      [&](VnGpuDevice& rDevice) { return rDevice.SetIndices(pBuffer); });
}

bool VnDeviceStateCache::SetVertexDeclaration(VnGpuVertexDeclaration* pDecl)
{
    return BindObject(m_bDeclKnown, m_pDecl, pDecl,
                      [&](VnGpuDevice& rDevice) { return rDevice.SetVertexDeclaration(pDecl); });
}

bool VnDeviceStateCache::SetVertexShader(VnGpuShader* pShader)
{
    return BindObject(m_bVertexShaderKnown, m_pVertexShader, pShader,
                      [&](VnGpuDevice& rDevice) { return rDevice.SetVertexShader(pShader); });
}

bool VnDeviceStateCache::SetPixelShader(VnGpuShader* pShader)
{
    return BindObject(m_bPixelShaderKnown, m_pPixelShader, pShader,
                      [&](VnGpuDevice& rDevice) { return rDevice.SetPixelShader(pShader); });
}

bool VnDeviceStateCache::SetViewport(const VnGpuViewport& rViewport)
{
    // All six fields must match exactly, depth range included; one changed field sends the whole
    // viewport.
    if (m_bViewportKnown && m_Viewport.m_uiX == rViewport.m_uiX && m_Viewport.m_uiY == rViewport.m_uiY &&
        m_Viewport.m_uiWidth == rViewport.m_uiWidth && m_Viewport.m_uiHeight == rViewport.m_uiHeight &&
        m_Viewport.m_fMinZ == rViewport.m_fMinZ && m_Viewport.m_fMaxZ == rViewport.m_fMaxZ)
        return Filtered();
    m_Viewport = rViewport;
    m_bViewportKnown = true;
    if (m_pDevice) m_pDevice->SetViewport(rViewport);
    return Sent();
}

bool VnDeviceStateCache::SetColourSurface(VnGpuSurface* pSurface)
{
    // When the surface is already bound the device is not called, so its viewport is untouched and
    // the cached one stays valid. After a true result the caller must set the viewport it wants,
    // even if it is the same as before.
    if (!BindObject(m_bColourSurfaceKnown, m_pColourSurface, pSurface,
                    [&](VnGpuDevice& rDevice) { return rDevice.SetRenderTarget(0, pSurface); }))
        return false;
    // Setting a target makes the device take the whole target as its viewport.
    m_bViewportKnown = false;
    return true;
}

uint32_t VnDeviceStateCache::GetRenderState(uint32_t uiState) const
{
    // 0 is also the answer for an index beyond the table and for an entry not set since Clear;
    // IsRenderStateKnown tells these from a real 0.
    return uiState < kRenderStateCount ? m_auiRender[uiState] : 0;
}

uint32_t VnDeviceStateCache::GetSamplerState(uint32_t uiSampler, uint32_t uiState) const
{
    return uiSampler < kSamplerCount && uiState < kSamplerStateCount ? m_auiSampler[uiSampler][uiState] : 0;
}

uint32_t VnDeviceStateCache::GetTextureStageState(uint32_t uiStage, uint32_t uiState) const
{
    return uiStage < kStageCount && uiState < kStageStateCount ? m_auiStage[uiStage][uiState] : 0;
}

VnGpuBaseTexture* VnDeviceStateCache::GetTexture(uint32_t uiSampler) const
{
    return uiSampler < kSamplerCount ? m_apTextures[uiSampler] : nullptr;
}

bool VnDeviceStateCache::IsTextureBound(uint32_t uiSampler) const
{
    // An unknown entry counts as bound, since the device may still hold a texture there. Samplers
    // beyond the table answer false.
    return uiSampler < kSamplerCount && (!m_TextureKnown[uiSampler] || m_apTextures[uiSampler]);
}

VnGpuVertexBuffer* VnDeviceStateCache::GetStreamSource(uint32_t uiStream) const
{
    return uiStream < kStreamCount ? m_aStreams[uiStream].m_pBuffer : nullptr;
}

void VnDeviceStateCache::UnbindInputs()
{
    // Goes through the filtered setters, so inputs already known to be unbound cost no device
    // call.
    for (uint32_t ui = 0; ui < kStreamCount; ++ui) SetStreamSource(ui, nullptr, 0, 0);
    SetIndices(nullptr);
    SetVertexDeclaration(nullptr);
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
}

void VnDeviceStateCache::UnbindTextures(uint32_t uiCount)
{
    // The second test holds an oversized count to the cached samplers.
    for (uint32_t ui = 0; ui < uiCount && ui < kSamplerCount; ++ui) SetTexture(ui, nullptr);
}

void VnDeviceStateCache::NoteUserPointerDraw(bool bIndexed)
{
    // No device call is made: the draw itself has already unbound the stream. Recording null as
    // known lets the next bind of the earlier buffer through; with the old entry it would be
    // filtered and the following draw would have no vertices.
    m_aStreams[0] = Stream();
    m_StreamKnown.set(0);
    if (bIndexed) {
        m_pIndices = nullptr;
        m_bIndicesKnown = true;
    }
}

// --- constants ---

void VnDeviceStateCache::SetVertexConstants(uint32_t uiFirst, const float* pfData, uint32_t uiCount)
{
    if (!pfData || uiCount == 0) return;
    // Written as a subtraction because uiFirst + uiCount could wrap; the first test keeps the
    // subtraction from going below zero. From register 250 a count of 6 fits and 7 does not.
    if (uiFirst >= kVertexConstantCount || uiCount > kVertexConstantCount - uiFirst) {
        // Beyond the register file: the device refuses it as it would uncached.
        if (m_pDevice) m_pDevice->SetVertexShaderConstantF(uiFirst, pfData, uiCount);
        return;
    }
    float* pfCached = m_afVertex + uiFirst * 4;
    // A register is four floats, 16 bytes. Comparing bytes means that 0.0 and -0.0 differ and that
    // a NaN with the same bits is equal.
    if (std::memcmp(pfCached, pfData, uiCount * 16u) == 0) {
        ++m_uiFiltered;
        return;
    }
    std::memcpy(pfCached, pfData, uiCount * 16u);
    // The whole block is marked even if a single register changed.
    MarkVertexDirty(uiFirst, uiCount);
}

void VnDeviceStateCache::SetPixelConstants(uint32_t uiFirst, const float* pfData, uint32_t uiCount)
{
    if (!pfData || uiCount == 0) return;
    // The cache covers c0 to c32: from c30 a count of 3 still fits.
    if (uiFirst >= kPixelConstantCount || uiCount > kPixelConstantCount - uiFirst) {
        // Registers above c32 are not cached: they go to the device as they come.
        if (m_pDevice) m_pDevice->SetPixelShaderConstantF(uiFirst, pfData, uiCount);
        ++m_uiSent;
        return;
    }
    float* pfCached = m_afPixel + uiFirst * 4;
    if (std::memcmp(pfCached, pfData, uiCount * 16u) == 0) {
        ++m_uiFiltered;
        return;
    }
    // The shadow must hold the new values by the time of the flush, since a dirty range stores
    // register numbers and no data.
    std::memcpy(pfCached, pfData, uiCount * 16u);
    MarkPixelDirty(uiFirst, uiCount);
}

// A full list is uploaded at once rather than overrun: the registers it names
// hold their final values already, so uploading early changes nothing drawn.
void VnDeviceStateCache::MarkVertexDirty(uint32_t uiFirst, uint32_t uiCount)
{
    // Outside callers reach this after writing through VertexRegisters, so the range is checked
    // here as well. Register 250 with a count of 10 is cut to 6, which keeps the flush from
    // reading past the array.
    if (uiFirst >= kVertexConstantCount) return;
    if (uiCount > kVertexConstantCount - uiFirst) uiCount = kVertexConstantCount - uiFirst;
    if (!m_VertexDirty.Mark(uiFirst, uiCount)) {
        FlushVertex();
        // Cannot fail, as the flush has just emptied the list.
        m_VertexDirty.Mark(uiFirst, uiCount);
    }
}

void VnDeviceStateCache::MarkPixelDirty(uint32_t uiFirst, uint32_t uiCount)
{
    if (uiFirst >= kPixelConstantCount) return;
    // The same cut for the pixel file: c30 with a count of 8 becomes 3.
    if (uiCount > kPixelConstantCount - uiFirst) uiCount = kPixelConstantCount - uiFirst;
    if (!m_PixelDirty.Mark(uiFirst, uiCount)) {
        FlushPixel();
        m_PixelDirty.Mark(uiFirst, uiCount);
    }
}

void VnDeviceStateCache::FlushVertex()
{
    for (uint32_t ui = 0; ui < m_VertexDirty.GetCount(); ++ui) {
        // Values are read from the shadow now, not when the range was marked, so a register listed
        // twice gets its latest value both times.
        const VnDirtyRange& r = m_VertexDirty[ui];
        if (m_pDevice) m_pDevice->SetVertexShaderConstantF(r.m_uiFirst, m_afVertex + r.m_uiFirst * 4, r.m_uiCount);
        // Counts ranges, not registers, and does so without a device too.
        ++m_uiSent;
    }
    m_VertexDirty.Empty();
}

void VnDeviceStateCache::FlushPixel()
{
    for (uint32_t ui = 0; ui < m_PixelDirty.GetCount(); ++ui) {
        const VnDirtyRange& r = m_PixelDirty[ui];
        if (m_pDevice) m_pDevice->SetPixelShaderConstantF(r.m_uiFirst, m_afPixel + r.m_uiFirst * 4, r.m_uiCount);
        ++m_uiSent;
    }
    // Without this the same ranges would be uploaded again at the next flush.
    m_PixelDirty.Empty();
}

void VnDeviceStateCache::FlushConstants()
{
    // Does nothing when both lists are empty, so it can be called before every draw.
    FlushVertex();
    FlushPixel();
}

// The frame record's pieces that entities and drawing share: shader-constant
// chains in the window manager's frame arena, the draw command's view of a
// render command, the view-volume test of a box, and the default option word.
#include "render/scene/entities/VnEntityFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/containers/VnListAppend.h"
#include "core/object/VnApplicationBase.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// Shared by the whole process and unsynchronised; it stays 0 until the setter is called.
uint32_t g_uiEfDefaultOptionWord = 0;
}

uint32_t VnGetDefaultRenderOptionWord() { return g_uiEfDefaultOptionWord; }
void VnSetDefaultRenderOptionWord(uint32_t uiWord) { g_uiEfDefaultOptionWord = uiWord; }

// ---------------------------------------------------------------------------
// Constant chains

float* VnAllocFrameConstants(uint32_t uiRegisters)
{
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    if (!pManager || uiRegisters == 0) return nullptr;
    // A register is four floats, so 3 registers take 3 * 4 * 4 = 48 bytes. The arena is the one of
    // the update index, so the data belongs to the frame being built.
    return static_cast<float*>(
        pManager->GetArena(VnApplicationBase::GetUpdateIndex()).Alloc(uiRegisters * 4u * sizeof(float)));
}

bool VnShaderConstantChain::Link(uint32_t uiRegister, uint32_t uiCount, const float* pfArenaData)
{
    if (!pfArenaData || uiCount == 0) return false;
    // A block describes one unbroken run of registers and of floats, so both must continue. A tail
    // with first 10 and count 2 ends at register 12; new data for register 12 joins it only if it
    // starts 8 floats after the tail's data.
    if (m_pTail && m_pTail->m_uiFirst + m_pTail->m_uiCount == uiRegister &&
        m_pTail->m_pfData + 4u * m_pTail->m_uiCount == pfArenaData) {
        m_pTail->m_uiCount += uiCount;
        return true;
    }
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    VnShaderConstantBlock* pBlock = pManager ? pManager->TakeConstantBlock() : nullptr;
    if (!pBlock) return false;
    pBlock->m_uiFirst = uiRegister;
    pBlock->m_uiCount = uiCount;
    // Only the pointer is kept, so the floats must stay in place for as long as the chain is read.
    pBlock->m_pfData = pfArenaData;
    VnListAppend(m_pHead, m_pTail, pBlock);
    return true;
}

bool VnShaderConstantChain::Append(uint32_t uiRegister, uint32_t uiCount, const float* pfData)
{
    float* pfCopy = VnAllocFrameConstants(uiCount);
    if (!pfCopy) return false;
    std::memcpy(pfCopy, pfData, uiCount * 4u * sizeof(float));
    // If Link finds no free block the copy stays in the arena, unused, and the caller gets false.
    return Link(uiRegister, uiCount, pfCopy);
}

// ---------------------------------------------------------------------------
// Commands

float VnEntityCommandView::ColourAdd(int i) const
{
    // The entity words are integers holding float bits; memcpy moves the bits without converting
    // the value. Words 1 to 4 hold the added colour, 5 to 8 the multiplied one.
    float f;
    std::memcpy(&f, &c.m_auiEntityB[1 + i], sizeof(f));
    return f;
}

float VnEntityCommandView::ColourMul(int i) const
{
    float f;
    std::memcpy(&f, &c.m_auiEntityB[5 + i], sizeof(f));
    return f;
}

void VnEntityCommandView::SetColours(const float afAdd[4], const float afMul[4]) const
{
    std::memcpy(&c.m_auiEntityB[1], afAdd, 4 * sizeof(float));
    std::memcpy(&c.m_auiEntityB[5], afMul, 4 * sizeof(float));
}

uint8_t VnEntityCommandView::MorphIndex(uint32_t i) const
{
    if (i >= 8) return 0;
    // Eight one-byte indices are packed into words 9 and 10, lowest byte first. Index 6 is in word
    // 9 + 6 / 4 = 10, shifted by 8 * (6 % 4) = 16 bits.
    return static_cast<uint8_t>(c.m_auiEntityB[9 + i / 4] >> (8 * (i % 4)));
}

void VnEntityCommandView::SetMorphIndex(uint32_t i, uint8_t uiIndex) const
{
    if (i >= 8) return;
    uint32_t& rWord = c.m_auiEntityB[9 + i / 4];
    const uint32_t uiShift = 8 * (i % 4);
    // The old byte is cleared before the new one is ORed in, leaving the other three indices of
    // the word alone.
    rWord = (rWord & ~(0xFFu << uiShift)) | (static_cast<uint32_t>(uiIndex) << uiShift);
}

// Leaves out.m_pMesh alone; the caller must set it before drawing, as VnEntityManager::DrawMesh
// does.
void VnEntityCommandToDraw(VnRenderCommand& rCommand, VnMeshDrawCommand& out)
{
    const VnEntityCommandView view{rCommand};
    // The same pointer is read as a whole VnEntityFrameLink by FrameLink(), which works only while
    // m_State is that struct's first member.
    out.m_pMaterialState = static_cast<VnMeshMaterialState*>(rCommand.m_pBinding);
    out.m_pSection = static_cast<const VnMeshSection*>(rCommand.m_pBatch);
    out.m_pPixelConstants = view.PixelHead();
    out.m_pVertexConstants = view.VertexHead();
    out.m_pOverrideMaterial = view.MaterialOverride();
    out.m_uiFlags = view.Flags();
    for (uint32_t i = 0; i < 8; ++i) out.m_auiMorphNumbers[i] = view.MorphIndex(i);
}

// ---------------------------------------------------------------------------
// The view test: 0 outside, 2 inside, 3 straddling.

int VnEntityViewTest(const VnVector4& vMin, const VnVector4& vMax, const VnVector4* pPlanes, uint32_t uiCount)
{
    // With no planes the box counts as inside. A box that lies outside the volume but not wholly
    // behind any single plane gives 3, so 3 does not prove that it is visible.
    int iState = 2;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const VnVector4& n = pPlanes[i];
        VnVector4 vFar, vNear;
        for (int k = 0; k < 3; ++k) {
            // Picks the corner furthest along the normal and the one opposite. For normal (1, 0,
            // 0), w = -2 and a box from x = 1 to 3, the far corner gives 1 and the near one -1, so
            // the box straddles.
            vFar.v[k] = n.v[k] >= 0.0f ? vMax.v[k] : vMin.v[k];
            vNear.v[k] = n.v[k] >= 0.0f ? vMin.v[k] : vMax.v[k];
        }
        if (n.x * vFar.x + n.y * vFar.y + n.z * vFar.z + n.w < 0.0f) return 0;
        if (n.x * vNear.x + n.y * vNear.y + n.z * vNear.z + n.w < 0.0f) iState = 3;
    }
    return iState;
}

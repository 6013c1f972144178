/*
 * Counts down a timer with each frame's delta and, when it runs out, asks the listed devices for a
 * new frame. Set-up runs from OnInit through AddDummyDevice to AddDevice, which numbers,
 * initialises and lists the device. The renderer pointer is shared by the whole file and read at
 * the moment of use, so it has to be installed before a device's Init for that device to get a
 * texture.
 */
#include "platform/capture/VnImageCaptureManager.h"

#include <cmath>

#include "core/object/VnTypeRecord.h"
#include "platform/application/VnClockManager.h"

VnManagerBase* VnImageCaptureManager::ms_pInstance = nullptr;

namespace
{
// Not owned: nothing here deletes it, so whoever installs a renderer must take it out again before
// destroying it.
VnImageCaptureRenderer* g_pRenderer = nullptr;

// The face, one 16-bit mask per row from the top; the high bit is the leftmost pixel.
constexpr uint16_t DUMMY_ROWS[VnImageCaptureDeviceDummy::SIZE] = {
    0x03C0, 0x0C30, 0x1008, 0x2424, 0x2424, 0x4002, 0x4002, 0x4812,
    0x4812, 0x2424, 0x23C4, 0x1008, 0x0C30, 0x03C0, 0x0000, 0x0000,
};
} // namespace

VnImageCaptureRenderer* VnSetImageCaptureRenderer(VnImageCaptureRenderer* pRenderer)
{
    VnImageCaptureRenderer* pOld = g_pRenderer;
    g_pRenderer = pRenderer;
    return pOld;
}

VnImageCaptureRenderer* VnGetImageCaptureRenderer() { return g_pRenderer; }

// ---------------------------------------------------------------------------
// Devices

void VnImageCaptureDevice::DebugDraw()
{
    // Both are tested because a texture made earlier can outlast a renderer that has since been
    // removed.
    if (m_texture && g_pRenderer) g_pRenderer->DrawTexture(m_texture.Get(), 0.0f, 0.0f, 200.0f, 200.0f, 0xFFFFFFFFu);
}

void VnImageCaptureDeviceDummy::BuildPixels(uint8_t (&rPixels)[SIZE * SIZE * 4])
{
    uint8_t* pOut = rPixels;
    for (uint32_t y = 0; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
            // Column x reads bit 15 - x. Row 0 is 0x03C0, bits 6 to 9, so pixels 6 to 9 of the top
            // row are lit.
            const bool bSet = (DUMMY_ROWS[y] >> (SIZE - 1 - x)) & 1u;
            *pOut++ = bSet ? 127 : 0; // blue
            *pOut++ = bSet ? 255 : 0; // green
            *pOut++ = bSet ? 127 : 0; // red
            *pOut++ = 255;            // alpha
        }
    }
}

int VnImageCaptureDeviceDummy::Init()
{
    m_uWidth = SIZE;
    m_uHeight = SIZE;
    m_uBitsPerPixel = 32;
    // These 1024 bytes are gone when Init returns, so a renderer must copy them during
    // CreateTexture and not keep the pointer.
    uint8_t aPixels[SIZE * SIZE * 4];
    BuildPixels(aPixels);
    // Assigning drops the previous texture's count.
    m_texture = g_pRenderer
                    ? g_pRenderer->CreateTexture(TEXTURE_NAME, SIZE, SIZE, VN_IMAGE_CAPTURE_TEXTURE_FLAGS, aPixels)
                    : VnNodeRef();
    return 1;
}

// ---------------------------------------------------------------------------
// VnImageCaptureManagerBase

VnImageCaptureManagerBase::~VnImageCaptureManagerBase()
{
    for (VnImageCaptureDevice*& pDevice : m_aDevices) {
        delete pDevice;
        pDevice = nullptr;
    }
    m_aDevices.RemoveAll();
}

void VnImageCaptureManagerBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnCameraNode.bmp");
}

void VnImageCaptureManagerBase::Cleanup()
{
    for (VnImageCaptureDevice*& pDevice : m_aDevices) {
        if (!pDevice) continue;
        pDevice->Stop();
        delete pDevice;
        pDevice = nullptr;
    }
    // Emptied, not left holding null slots that a later Update would call.
    m_aDevices.RemoveAll();
    VnManagerBase::Cleanup();
}

void VnImageCaptureManagerBase::DebugRender()
{
    for (VnImageCaptureDevice* pDevice : m_aDevices)
        if (pDevice) pDevice->DebugDraw();
}

void VnImageCaptureManagerBase::Update() { Advance(VnGetClockFrameDelta()); }

void VnImageCaptureManagerBase::Advance(float fDelta)
{
    // A broken delta would leave the timer NaN and stop capturing for good.
    if (!std::isfinite(fDelta)) return;
    // The timer starts at 0, so the first Advance captures at once. With the default interval of
    // about 0.033 and deltas of 0.02 it then goes to 0.013 and -0.007, capturing on every second
    // call. A delta of a whole second still gives one capture, not thirty.
    m_fCaptureTimer -= fDelta;
    if (m_fCaptureTimer > 0.0f) return;
    for (VnImageCaptureDevice* pDevice : m_aDevices)
        if (pDevice) pDevice->Capture();
    m_fCaptureTimer = m_fCaptureInterval;
}

void VnImageCaptureManagerBase::AddDevice(VnImageCaptureDevice* pDevice)
{
    if (!pDevice) return;
    // Taken before Add, so the index equals the device's place in the list (0 for the first) and
    // is already set when Init runs. Init's result does not decide whether the device is listed.
    pDevice->SetIndex(static_cast<int32_t>(m_aDevices.GetCount()));
    pDevice->Init();
    m_aDevices.Add(pDevice);
}

// ---------------------------------------------------------------------------
// VnImageCaptureManager

VnImageCaptureManager::VnImageCaptureManager()
{
    SetName("VnImageCaptureManager");
    SetPriority(PRIORITY);
}

void VnImageCaptureManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    // Calls VnManagerBase directly, passing over VnImageCaptureManagerBase's version, so the
    // camera icon is not set from here.
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/VnSgNode.bmp");
        ms_pTypeRecord->SetCategory("Utils");
    }
}

int VnImageCaptureManager::AddDummyDevice()
{
    AddDevice(new VnImageCaptureDeviceDummy());
    return 1;
}

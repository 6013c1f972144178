// VnImageCaptureManager (class id VCMM): the engine's interface to image
// sources, devices that deliver frames as textures. It asks each device for a
// new frame at a fixed rate, can show each device's image for debugging, and
// stops and deletes the devices when cleaned up. Only a dummy device exists,
// which delivers a fixed 16 x 16 test image.
//
// Textures and debug drawing belong to the renderer, a higher subsystem: the
// manager reaches them through VnImageCaptureRenderer, which the renderer
// installs. With none installed devices have no texture and draw nothing.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"

// What image capture needs of the texture manager and the debug manager.
class VnImageCaptureRenderer
{
public:
    virtual ~VnImageCaptureRenderer() = default;
    // A new texture of that name from 32-bit pixels (bytes blue, green, red,
    // alpha; rows top to bottom), with the texture flags; null on failure.
    virtual VnNodeRef CreateTexture(const char* pcName, uint32_t uWidth, uint32_t uHeight, uint32_t uFlags,
                                    const uint8_t* pPixels) = 0;
    // Draws the texture on the debug overlay (virtual-screen units), tinted by an ARGB colour.
    virtual void DrawTexture(VnNodeBase* pTexture, float fX, float fY, float fWidth, float fHeight,
                             uint32_t uColour) = 0;
};

// Installs the renderer's side (null removes it); returns the previous one.
VnImageCaptureRenderer* VnSetImageCaptureRenderer(VnImageCaptureRenderer* pRenderer);
VnImageCaptureRenderer* VnGetImageCaptureRenderer();

// The texture flags of a 32-bit ARGB texture (format VnTF_ARGB8888).
constexpr uint32_t VN_IMAGE_CAPTURE_TEXTURE_FLAGS = 1;

class VnImageCaptureDevice
{
public:
    VnImageCaptureDevice() = default;
    // Releases the current texture
    virtual ~VnImageCaptureDevice() = default;
    VnImageCaptureDevice(const VnImageCaptureDevice&) = delete;
    VnImageCaptureDevice& operator=(const VnImageCaptureDevice&) = delete;

    // --- life ---
    virtual int Init() { return 1; }
    virtual void Stop() {}

    // --- frames ---
    // Takes a new frame (nothing for a device with a fixed image)
    virtual void Capture() {}
    // Shows the current texture at the origin, 200 x 200, untinted
    virtual void DebugDraw();

    // --- queries ---
    virtual int DeviceQuery3() { return 1; }
    virtual int DeviceQuery6() = 0;

    int32_t GetIndex() const { return m_iIndex; }
    void SetIndex(int32_t i) { m_iIndex = i; }
    uint32_t GetWidth() const { return m_uWidth; }
    uint32_t GetHeight() const { return m_uHeight; }
    uint32_t GetBitsPerPixel() const { return m_uBitsPerPixel; }
    VnNodeBase* GetTexture() const { return m_texture.Get(); }

protected:
    int32_t m_iIndex = -1;
    uint32_t m_uWidth = 0;
    uint32_t m_uHeight = 0;
    uint32_t m_uBitsPerPixel = 0;
    VnNodeRef m_texture;
};

class VnImageCaptureDeviceDummy : public VnImageCaptureDevice
{
public:
    static constexpr uint32_t SIZE = 16;
    static constexpr const char* TEXTURE_NAME = "VnImageCaptureDeviceDummy";

    // 16 x 16 at 32 bits, and its texture made from the test image.
    int Init() override;
    int DeviceQuery6() override { return 0; }
    virtual int DeviceQuery7() { return 0; }

    // The test image: a light green face on black, opaque, in bytes blue,
    // green, red, alpha, rows top to bottom.
    static void BuildPixels(uint8_t (&rPixels)[SIZE * SIZE * 4]);
};

class VnImageCaptureManagerBase : public VnManagerBase
{
    VN_DECLARE_ABSTRACT_TYPE(VnImageCaptureManagerBase)

public:
    static constexpr float DEFAULT_CAPTURE_INTERVAL = 1.0f / 30.0f;

    VnImageCaptureManagerBase() = default;
    // Deletes the devices that Cleanup has not.
    ~VnImageCaptureManagerBase() override;

    // --- node and manager operations overridden ---
    // Icon "Icons/VnCameraNode.bmp".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Stops and deletes every device, and empties the list
    void Cleanup() override;
    // Advance by the clock's frame delta
    void Update() override;
    // DebugDraw on every device
    void DebugRender() override;
    int Open() override = 0;
    int Close() override = 0;

    // --- image-capture manager operations ---
    virtual int ManagerQuery107() = 0;

    // The timer runs down by the delta; when it reaches 0 every device captures
    // and the timer is set to the interval again (what was left is not carried).
    void Advance(float fDelta);

    // Gives the device the next index, initialises it and lists it (the manager owns it).
    void AddDevice(VnImageCaptureDevice* pDevice);
    uint32_t GetDeviceCount() const { return m_aDevices.GetCount(); }
    VnImageCaptureDevice* GetDevice(uint32_t i) const { return m_aDevices[i]; }
    float GetCaptureTimer() const { return m_fCaptureTimer; }
    float GetCaptureInterval() const { return m_fCaptureInterval; }

protected:
    Vn_TArray<VnImageCaptureDevice*> m_aDevices{1};
    float m_fCaptureTimer = 0.0f;
    float m_fCaptureInterval = DEFAULT_CAPTURE_INTERVAL;
};

class VnImageCaptureManager : public VnImageCaptureManagerBase
{
    VN_DECLARE_TYPE(VnImageCaptureManager)

public:
    static constexpr int32_t PRIORITY = -942;

    VnImageCaptureManager();
    static VnManagerBase* ms_pInstance;

    // --- node and manager operations overridden ---
    // Icon "Icons/VnSgNode.bmp", category "Utils".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // AddDummyDevice
    int OnInit() override { return AddDummyDevice(); }
    int Open() override { return 1; }
    int Close() override { return 1; }

    // --- image-capture manager operations ---
    int ManagerQuery107() override { return 1; }
    virtual void ManagerOp108() {}

    // Adds the dummy device; 1.
    int AddDummyDevice();
};

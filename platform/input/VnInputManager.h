// The input manager: finds the input devices when it opens, keeps them in a
// list and in per-kind tables, polls all of them once per frame in the
// application's manager update loop, and hands game code a device by index.
// Pads plugged in while the program runs are added at the next poll; a pad
// unplugged stays in the list and reports not connected, and takes its slot
// back when it is plugged in again.
//
// VnInputManagerBase (class id VIPB) holds the device lists and the
// operations that need no machine; VnInputManager (VIPM) adds the host's
// input backend.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnManagerBase.h"
#include "platform/input/VnInputDevice.h"

class VnHostInputBackend;

// The kind tables, in memory order.
enum VnInputKindTable : uint32_t
{
    VN_IKT_MOUSE = 0,
    VN_IKT_KEYBOARD = 1,
    VN_IKT_GAMEPAD = 2,
    VN_IKT_TABLET = 3,
    VN_IKT_POSITIONAL = 4,
    VN_IKT_WHEEL = 5,
    VN_IKT_COUNT = 6,
};
inline constexpr uint32_t VN_INPUT_KIND_TABLE_SIZE = 8;

// The kind table of a device kind; VN_IKT_COUNT for the null device or an unknown kind.
uint32_t VnInputKindTableOf(uint32_t uiKind);

class VnInputManagerBase : public VnManagerBase
{
    VN_DECLARE_ABSTRACT_TYPE(VnInputManagerBase)

public:
    VnInputManagerBase();
    ~VnInputManagerBase() override;

    // The device takes the next index, joins the list, gets its maps and
    // processing, and takes the next entry of its kind table while there is one.
    void AddDevice(VnInputDevice* pDevice);
    // ClearState on every device: held buttons report pressed again at the next
    // poll (the keyboard's key arrays are kept).
    void FlushInput();
    // HoldBackHeld on every device: what is held now acts again only once let go and pressed anew.
    void HoldBackHeldInput();
    // Deletes every device and the null device.
    void DeleteDevices();
    // Makes the null device and puts it in every kind-table entry.
    void CreateNullDevice();

    uint32_t GetDeviceCount() const { return m_aDevices.GetCount(); }
    VnInputDevice* GetDeviceAt(uint32_t i) const { return i < m_aDevices.GetCount() ? m_aDevices[i] : nullptr; }
    VnInputDevice* GetTableEntry(uint32_t uiTable, uint32_t uiIndex) const
    {
        return uiTable < VN_IKT_COUNT && uiIndex < VN_INPUT_KIND_TABLE_SIZE ? m_aapTables[uiTable][uiIndex] : nullptr;
    }
    uint32_t GetKindCount(uint32_t uiTable) const { return uiTable < VN_IKT_COUNT ? m_auiKindCounts[uiTable] : 0; }
    VnInputDevice* GetNullDevice() const { return m_pNullDevice; }

protected:
    Vn_TArray<VnInputDevice*> m_aDevices{1};
    VnInputDevice* m_aapTables[VN_IKT_COUNT][VN_INPUT_KIND_TABLE_SIZE] = {};
    VnNullInputDevice* m_pNullDevice = nullptr;
    uint32_t m_auiKindCounts[VN_IKT_COUNT] = {};
};

class VnInputManager : public VnInputManagerBase
{
    VN_DECLARE_TYPE(VnInputManager)

public:
    VnInputManager();
    ~VnInputManager() override;
    static VnManagerBase* ms_pInstance;
    static VnInputManager* GetInstance() { return static_cast<VnInputManager*>(ms_pInstance); }

    // The backend the next Open uses instead of the machine's (tests); not
    // owned. Null returns to the machine's.
    static void SetBackendOverride(VnHostInputBackend* pBackend);

    // --- node and manager operations overridden ---
    // Editor category "IO"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The devices' debug lines (nothing drawn until an overlay exists)
    void DebugRender() override;
    // Picks up plugged and unplugged pads, then polls every device in list order
    void Update() override;
    // Joins the update list, makes the null device, finds the devices;
    // 1 also when the machine offers no input at all
    int Open() override;
    int Close() override;

    // --- input manager operations ---
    // The connected wheel, else the connected game pad, at the index (0 to 7); else null
    virtual VnInputDevice* GetDevice(uint32_t uiIndex);
    virtual uint32_t GetUserWord() { return m_uiUserWord; }

    VnHostInputBackend* GetBackend() const { return m_pBackend; }

private:
    // Makes the device for one pad of the backend and adds it; a pad seen
    // before (same product name, now unplugged) gets its old device back.
    void AddPad(uint32_t uiPadId);
    void HandleDeviceChanges();

    VnHostInputBackend* m_pBackend = nullptr;
    bool m_bOwnsBackend = false;
    uint32_t m_uiUserWord = 0;
};

// A debug key (a keyboard usage code) held on the first keyboard while the debug overlay is on; false otherwise, so
// that the debug views' keys do nothing in play.
bool VnIsDebugKeyHeld(uint32_t uiKey);

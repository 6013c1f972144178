/*
 * Finds the machine's input devices through a host backend, keeps them in one owning list, and
 * polls them on every update. The per-kind tables only borrow pointers from that list, and one
 * shared null device fills the entries no real device has taken. Open picks the backend and builds
 * the devices. Update then lets the backend refresh, applies pad arrivals and removals, and polls.
 * The devices are built on the backend pointer, so teardown deletes them first and the backend
 * after.
 */
#include "platform/input/VnInputManager.h"

#include <cstring>
#include <string>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/input/VnHostInput.h"
#include "platform/application/VnApplication.h"

VnManagerBase* VnInputManager::ms_pInstance = nullptr;

namespace
{
// Read by Open alone, so changing it leaves an already open manager on the backend it has. The
// caller must keep the object alive until that manager is closed.
VnHostInputBackend* g_pBackendOverride = nullptr;
}

uint32_t VnInputKindTableOf(uint32_t uiKind)
{
    // Kinds number positional (4) before tablet (5), the tables the other way round.
    switch (uiKind) {
    case VN_INPUT_MOUSE:
        return VN_IKT_MOUSE;
    case VN_INPUT_KEYBOARD:
        return VN_IKT_KEYBOARD;
    case VN_INPUT_GAMEPAD:
        return VN_IKT_GAMEPAD;
    case VN_INPUT_POSITIONAL:
        return VN_IKT_POSITIONAL;
    case VN_INPUT_DIGITIZER:
        return VN_IKT_TABLET;
    case VN_INPUT_WHEEL:
        return VN_IKT_WHEEL;
    default:
        // Not a valid table row, so a caller must test for it before indexing, as AddDevice does.
        return VN_IKT_COUNT;
    }
}

// ---------------------------------------------------------------------------
// VnInputManagerBase

VnInputManagerBase::VnInputManagerBase() = default;

// Harmless after a derived destructor has already deleted the devices: the list is then empty and
// the null device pointer is null.
VnInputManagerBase::~VnInputManagerBase() { DeleteDevices(); }

void VnInputManagerBase::CreateNullDevice()
{
    // Must run before the first AddDevice, because the loops below overwrite every table entry,
    // real devices included, and leave the kind counts as they are.
    if (!m_pNullDevice) m_pNullDevice = new VnNullInputDevice();
    for (auto& table : m_aapTables)
        for (VnInputDevice*& pEntry : table) pEntry = m_pNullDevice;
}

void VnInputManagerBase::AddDevice(VnInputDevice* pDevice)
{
    if (!pDevice) return;
    // Taken before the Add, so the index equals the device's position in the list: the first
    // device gets 0.
    pDevice->SetIndex(m_aDevices.GetCount());
    m_aDevices.Add(pDevice);
    pDevice->SetUpMaps();
    pDevice->SetUpProcessing();
    const uint32_t uiTable = VnInputKindTableOf(pDevice->GetKind());
    // Such a device is still owned and polled through the list; it just has no table entry.
    if (uiTable == VN_IKT_COUNT) return;
    // The count goes on rising when the table is full. A ninth pad finds the count at 8, is not
    // stored, and leaves it at 9, so a loop over a table must stop at the table size, not at the
    // count.
    if (m_auiKindCounts[uiTable] < VN_INPUT_KIND_TABLE_SIZE) m_aapTables[uiTable][m_auiKindCounts[uiTable]] = pDevice;
    ++m_auiKindCounts[uiTable];
}

void VnInputManagerBase::FlushInput()
{
    for (VnInputDevice* pDevice : m_aDevices) pDevice->ClearState();
}

void VnInputManagerBase::HoldBackHeldInput()
{
    for (VnInputDevice* pDevice : m_aDevices) pDevice->HoldBackHeld();
}

void VnInputManagerBase::DeleteDevices()
{
    for (VnInputDevice*& pDevice : m_aDevices) {
        delete pDevice;
        pDevice = nullptr;
    }
    m_aDevices.RemoveAll();
    delete m_pNullDevice;
    m_pNullDevice = nullptr;
    // The entries point at objects just deleted. They stay null, not the null device, until
    // CreateNullDevice runs again.
    for (auto& table : m_aapTables)
        for (VnInputDevice*& pEntry : table) pEntry = nullptr;
    for (uint32_t& uiCount : m_auiKindCounts) uiCount = 0;
}

// ---------------------------------------------------------------------------
// VnInputManager

VnInputManager::VnInputManager()
{
    SetName("VnInputManager");
    SetPriority(-990);
}

VnInputManager::~VnInputManager()
{
    // The base destructor would do this too late, after the backend the devices point to is gone.
    DeleteDevices();
    if (m_bOwnsBackend) delete m_pBackend;
    m_pBackend = nullptr;
}

void VnInputManager::SetBackendOverride(VnHostInputBackend* pBackend) { g_pBackendOverride = pBackend; }

void VnInputManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("IO");
}

void VnInputManager::DebugRender()
{
    VnSeams::Overlay().DrawScreenText(0xFFFFFFFFu, VnVector4(35.0f, 25.0f, 0.0f, 0.0f), 0,
                                      "VnInputManagerBase:: Temp Debug", -1);
    for (VnInputDevice* pDevice : m_aDevices) pDevice->DebugDisplay();
}

int VnInputManager::Open()
{
    VnApplication* pApp = VnGetPlatformApplication();
    // Joined before the backend is known, so Update also runs for a manager that has none.
    if (pApp) pApp->AddUpdateManager(this);
    CreateNullDevice();

    if (g_pBackendOverride) {
        m_pBackend = g_pBackendOverride;
        m_bOwnsBackend = false;
    } else {
        m_pBackend = VnHostCreateInput(pApp ? pApp->GetHWnd() : nullptr);
        m_bOwnsBackend = m_pBackend != nullptr;
    }
    // No input at all is no reason for the program not to start: the manager
    // then simply has no devices.
    if (!m_pBackend) return 1;

    // The system keyboard and mouse, then the pads in the machine's order.
    auto* pKeyboard = new VnDirectInputKeyboard(m_pBackend);
    // AddDevice takes ownership. A device whose Create fails is deleted here and uses up no index.
    if (pKeyboard->Create())
        AddDevice(pKeyboard);
    else
        delete pKeyboard;
    auto* pMouse = new VnDirectInputMouse(m_pBackend);
    if (pMouse->Create())
        AddDevice(pMouse);
    else
        delete pMouse;
    VnHostPadInfo info;
    // Stops at the first index the backend has no pad for. Pads are passed on by id, since later
    // changes name them that way.
    for (uint32_t i = 0; m_pBackend->GetPadInfo(i, info); ++i) AddPad(info.m_uiId);

    auto* pTablet = new VnInputDigitizer();
    pTablet->SetName("Windows Tablet or Digitizer");
    if (pTablet->Create())
        AddDevice(pTablet);
    else
        delete pTablet;
    return 1;
}

int VnInputManager::Close()
{
    DeleteDevices();
    const int iResult = VnManagerBase::Close();
    if (m_bOwnsBackend) delete m_pBackend;
    m_pBackend = nullptr;
    m_bOwnsBackend = false;
    return iResult;
}

namespace
{
// Pads and the tracker are the devices bound to one of the backend's pads.
// The pad half is a second base beside the device, which carries no type record.
VnBackendPadDevice* AsPadDevice(VnInputDevice* pDevice) { return dynamic_cast<VnBackendPadDevice*>(pDevice); }

bool IsBoundTo(VnInputDevice* pDevice, uint32_t uiPadId)
{
    VnBackendPadDevice* pPad = AsPadDevice(pDevice);
    return pPad && pPad->IsBound() && pPad->GetPadId() == uiPadId;
}

// A device of that product that went away and can take the pad again.
bool IsFreeFor(VnInputDevice* pDevice, const std::string& name)
{
    VnBackendPadDevice* pPad = AsPadDevice(pDevice);
    if (!pPad || pPad->IsBound()) return false;
    return std::strcmp(pDevice->GetName().GetCStr() ? pDevice->GetName().GetCStr() : "", name.c_str()) == 0;
}
} // namespace

void VnInputManager::AddPad(uint32_t uiPadId)
{
    VnHostPadInfo info;
    if (!m_pBackend || !m_pBackend->GetPadInfoById(uiPadId, info)) return;
    // Without this check a pad reported twice would get two devices.
    for (VnInputDevice* pDevice : m_aDevices)
        if (IsBoundTo(pDevice, uiPadId)) return; // already known
    for (VnInputDevice* pDevice : m_aDevices) {
        // With two identical pads plugged in, the first is bound and so not free, and the second
        // gets a device of its own.
        if (!IsFreeFor(pDevice, info.m_name)) continue;
        // The same product plugged in again: its old device and index come back.
        if (AsPadDevice(pDevice)->Create(uiPadId)) {
            // AddDevice is not used here: the device is still in the list and its table, and
            // adding it again would give it a second index.
            pDevice->SetUpMaps();
            pDevice->SetUpProcessing();
        }
        return;
    }
    // The machine has no first-person device type: the tracker is known by its product name.
    if (VnIsTrackerProduct(info.m_name.c_str())) {
        auto* pTracker = new VnPositionalTracker(m_pBackend);
        if (pTracker->Create(uiPadId))
            AddDevice(pTracker);
        else
            delete pTracker;
        return;
    }
    auto* pPad = new VnDirectInputGamepad(m_pBackend);
    if (pPad->Create(uiPadId))
        AddDevice(pPad);
    else
        delete pPad;
}

void VnInputManager::HandleDeviceChanges()
{
    VnHostDeviceChange change;
    // Needs a backend, which Update checks. Changes are applied in the order they come, so a
    // removal followed by an arrival of the same product reuses the device.
    while (m_pBackend->NextDeviceChange(change)) {
        if (change.m_eKind == VN_HOST_PAD_ADDED) {
            AddPad(change.m_uiPadId);
            continue;
        }
        for (VnInputDevice* pDevice : m_aDevices) {
            if (IsBoundTo(pDevice, change.m_uiPadId)) AsPadDevice(pDevice)->Unbind();
        }
    }
}

void VnInputManager::Update()
{
    if (m_pBackend) {
        m_pBackend->Update();
        // Before the polling, so that a new pad is polled in this same update and a removed one is
        // already unbound.
        HandleDeviceChanges();
    }
    for (VnInputDevice* pDevice : m_aDevices) pDevice->Poll();
}

VnInputDevice* VnInputManager::GetDevice(uint32_t uiIndex)
{
    if (uiIndex >= VN_INPUT_KIND_TABLE_SIZE) return nullptr;
    // The wheel hides the pad at the same index: with both connected at 0, index 0 gives the
    // wheel, and that pad is reached only once the wheel disconnects.
    VnInputDevice* pWheel = m_aapTables[VN_IKT_WHEEL][uiIndex];
    if (pWheel && pWheel->IsConnected()) return pWheel;
    VnInputDevice* pPad = m_aapTables[VN_IKT_GAMEPAD][uiIndex];
    if (pPad && pPad->IsConnected()) return pPad;
    return nullptr;
}

bool VnIsDebugKeyHeld(uint32_t uiKey)
{
    if (!VnSeams::Overlay().IsActive()) return false;
    VnApplication* pApp = VnGetPlatformApplication();
    VnInputManagerBase* pInput = pApp ? VnNodeAs<VnInputManagerBase>(pApp->GetInputManager()) : nullptr;
    // With no keyboard found, entry 0 is the null device after Open, and null before it or after
    // Close.
    VnInputDevice* pKeyboard = pInput ? pInput->GetTableEntry(VN_IKT_KEYBOARD, 0) : nullptr;
    return pKeyboard && pKeyboard->IsDown(uiKey) != 0;
}

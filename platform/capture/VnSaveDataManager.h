// VnSaveDataManager (class id VSDM): the engine's platform save-data service.
// It keeps the storage devices, makes the records that describe saved data
// on them and owns a small request pool. On this platform every storage
// operation answers "not available" (0): the game keeps its progress in
// ordinary files, and these operations fix the interface a platform with
// memory units would fill in.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/object/VnManagerBase.h"

class VnSaveDataRecord;

// A storage device (such as a memory unit) that the manager lists.
class VnSaveDataDevice
{
public:
    virtual ~VnSaveDataDevice() = default;
    // Starts the device with an argument
    virtual void Start(uint32_t uArgument) = 0;
    virtual void Stop() = 0;
};

// The owner of a data block, asked before the block is released.
class VnSaveDataRecordOwner
{
public:
    virtual ~VnSaveDataRecordOwner() = default;
    // 0 keeps the record alive
    virtual int CanRelease(VnSaveDataRecord* pRecord) = 0;
};

// The base of the records the manager makes; each is deleted by ReleaseRecord.
class VnSaveDataRecord
{
public:
    virtual ~VnSaveDataRecord() = default;
    uint32_t GetKindTag() const { return m_uKindTag; }
    // Only data blocks have owners.
    VnSaveDataRecordOwner* GetOwner() const { return m_pOwner; }

protected:
    explicit VnSaveDataRecord(uint32_t uKindTag) : m_uKindTag(uKindTag) {}
    uint32_t m_uKindTag;
    VnSaveDataRecordOwner* m_pOwner = nullptr;
};

// A saved file on a device.
class VnSaveFileDescriptor : public VnSaveDataRecord
{
public:
    static constexpr uint32_t KIND_TAG = 0xFFEEAADDu;
    static constexpr uint32_t NAME_SIZE = 13; // 12 characters and the terminator

    VnSaveFileDescriptor(const char* pcName, uint32_t uA, uint32_t uB, uint32_t uC, uint32_t uD);

    uint32_t m_uA;
    uint32_t m_uB;
    uint32_t m_uZero0 = 0;
    uint32_t m_uC;
    uint32_t m_uThree = 3;
    uint32_t m_uZero1 = 0;
    uint32_t m_uThirtyTwo = 32;
    char m_acName[NAME_SIZE] = {};
    Vn_TArray<void*> m_aEntries{1};
    uint32_t m_uZero2 = 0;
    uint32_t m_uD;
    uint32_t m_uZero3 = 0;
    uint32_t m_auOnes[2] = {1, 1};
};

// A block of saved data: a 32-byte header in front of B bytes.
class VnSaveDataBlock : public VnSaveDataRecord
{
public:
    static constexpr uint32_t KIND_TAG = 0xCCEEAADDu;
    static constexpr uint32_t HEADER_SIZE = 32;

    VnSaveDataBlock(uint32_t uA, uint32_t uV, uint32_t uW, uint32_t uDataSize, uint32_t uX);

    void SetOwner(VnSaveDataRecordOwner* pOwner) { m_pOwner = pOwner; }
    uint32_t GetSize() const { return m_uSize; }
    uint32_t GetHeaderSize() const { return m_uHeaderSize; }
    uint32_t GetDataSize() const { return m_uDataSize; }

    uint32_t m_uA;
    uint32_t m_uV;
    uint32_t m_uSize;
    uint32_t m_uHeaderSize = HEADER_SIZE;
    uint32_t m_uDataSize;
    uint32_t m_uSpare = 0;
    uint32_t m_uW;
    uint32_t m_uX;
};

// A named container of saved data.
class VnSaveDataContainer : public VnSaveDataRecord
{
public:
    explicit VnSaveDataContainer(const char* pcName, uint32_t uValue);

    VnString m_name;
    uint32_t m_uValue;
    int32_t m_iIndex = -1;
    uint32_t m_auZero[5] = {};
    Vn_TArray<void*> m_aFirst{1};
    Vn_TArray<void*> m_aSecond{1};
};

// A request to a device.
class VnSaveDataRequest : public VnSaveDataRecord
{
public:
    VnSaveDataRequest() : VnSaveDataRecord(0) {}
    uint32_t m_uOne = 1;
    uint32_t m_auZero[7] = {};
};

class VnSaveDataManagerBase : public VnManagerBase
{
    VN_DECLARE_ABSTRACT_TYPE(VnSaveDataManagerBase)

public:
    static constexpr uint32_t REQUEST_POOL_SIZE = 4;

    VnSaveDataManagerBase();
    ~VnSaveDataManagerBase() override;

    // --- manager operations overridden ---
    // Joins the application's update list (its Update does nothing); 1.
    int Open() override;

    // --- records: made here, released through ReleaseRecord ---
    // A new data block of B bytes after its header; null when B + 32 does not fit 32 bits
    virtual VnSaveDataBlock* CreateDataBlock(uint32_t uA, uint32_t uV, uint32_t uW, uint32_t uB, uint32_t uX);
    // Names longer than 12 characters are cut to 12
    virtual VnSaveFileDescriptor* CreateSaveFile(const char* pcName, uint32_t uA, uint32_t uB, uint32_t uC,
                                                 uint32_t uD);
    virtual VnSaveDataContainer* CreateContainer(const char* pcName, uint32_t uValue);
    virtual VnSaveDataRequest* CreateRequest();
    // 0 for null; otherwise deletes the record unless its owner
    // refuses; 1
    virtual int ReleaseRecord(VnSaveDataRecord* pRecord);

    // --- devices ---
    // 0 for a null or already listed device; otherwise lists it and,
    // with the start flag, starts it with the argument (the default device
    // argument when the argument is 0); 1
    virtual int AddDevice(VnSaveDataDevice* pDevice, int iStart, uint32_t uArgument);
    // 0 for a device not listed; otherwise stops it first when asked
    // and removes it (the last entry takes its place); 1
    virtual int RemoveDevice(VnSaveDataDevice* pDevice, int iStop);

    // --- storage ---
    // Storage operations and queries; no storage here, so all answer 0
    virtual int StorageOp110(uintptr_t, uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp111(uintptr_t, uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp112(uintptr_t, uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp113(uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp114(uintptr_t, uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp115(uintptr_t, uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp116(uintptr_t, uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp117(uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp118(uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp119(uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp120(uintptr_t, uintptr_t) { return 0; }
    virtual int StorageOp121(uintptr_t, uintptr_t) { return 0; }
    virtual int StorageQuery122(uintptr_t) { return 0; }
    virtual int StorageOp123(uintptr_t, uintptr_t) { return 0; }
    virtual int StorageQuery124() { return 0; }
    virtual int StorageQuery127() { return 0; }
    virtual int StorageQuery128() { return 0; }

    uint32_t GetDeviceCount() const { return m_aDevices.GetCount(); }
    VnSaveDataDevice* GetDevice(uint32_t i) const { return m_aDevices[i]; }
    uint32_t GetDefaultDeviceArgument() const { return m_uDefaultDeviceArgument; }
    void SetDefaultDeviceArgument(uint32_t u) { m_uDefaultDeviceArgument = u; }
    // The pool's ring, for checks: the number of nodes reached from the first
    // before coming back to it.
    uint32_t CountRequestPoolRing() const;

private:
    struct PoolNode
    {
        PoolNode* m_pNext = nullptr;
        uint32_t m_auWords[2] = {};
    };

    uint32_t m_uDefaultDeviceArgument = 0;
    Vn_TArray<VnSaveDataDevice*> m_aDevices{1};
    PoolNode* m_pRequestPool = nullptr;
};

class VnSaveDataManager : public VnSaveDataManagerBase
{
    VN_DECLARE_TYPE(VnSaveDataManager)

public:
    static constexpr int32_t PRIORITY = -600;

    VnSaveDataManager();
    static VnManagerBase* ms_pInstance;

    // Category "Core".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

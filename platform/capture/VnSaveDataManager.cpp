/*
 * Makes save-data records on the heap, keeps a list of storage devices and links a small ring of
 * request nodes. A record belongs to the caller until it is handed to ReleaseRecord, where its
 * owner, if it has one, can refuse the deletion. Devices stay the property of whoever added them:
 * removing one, or destroying the manager, takes it off the list without deleting it.
 */
#include "platform/capture/VnSaveDataManager.h"

#include <cstdio>

#include "core/object/VnTypeRecord.h"
#include "platform/application/VnApplication.h"

VnManagerBase* VnSaveDataManager::ms_pInstance = nullptr;

// ---------------------------------------------------------------------------
// Records

VnSaveFileDescriptor::VnSaveFileDescriptor(const char* pcName, uint32_t uA, uint32_t uB, uint32_t uC, uint32_t uD)
    : VnSaveDataRecord(KIND_TAG), m_uA(uA), m_uB(uB), m_uC(uC), m_uD(uD)
{
    // Cuts to 12 characters and always terminates: "ABCDEFGHIJKLMN" is stored as "ABCDEFGHIJKL". A
    // null name becomes an empty one.
    std::snprintf(m_acName, sizeof(m_acName), "%s", pcName ? pcName : "");
}

// The stored size includes the header, so 100 data bytes give 132. The sum is not checked here;
// CreateDataBlock does that first.
VnSaveDataBlock::VnSaveDataBlock(uint32_t uA, uint32_t uV, uint32_t uW, uint32_t uDataSize, uint32_t uX)
    : VnSaveDataRecord(KIND_TAG), m_uA(uA), m_uV(uV), m_uSize(uDataSize + HEADER_SIZE), m_uDataSize(uDataSize),
      m_uW(uW), m_uX(uX)
{}

// The kind tag is 0, as it is for requests, so the tag cannot tell the two apart.
VnSaveDataContainer::VnSaveDataContainer(const char* pcName, uint32_t uValue)
    : VnSaveDataRecord(0), m_name(pcName ? pcName : ""), m_uValue(uValue)
{}

// ---------------------------------------------------------------------------
// VnSaveDataManagerBase

VnSaveDataManagerBase::VnSaveDataManagerBase()
{
    PoolNode* pNodes = new PoolNode[REQUEST_POOL_SIZE];
    // The modulo closes the ring: 0, 1, 2, 3 and back to 0.
    for (uint32_t i = 0; i < REQUEST_POOL_SIZE; ++i) pNodes[i].m_pNext = &pNodes[(i + 1) % REQUEST_POOL_SIZE];
    m_pRequestPool = pNodes;
}

VnSaveDataManagerBase::~VnSaveDataManagerBase()
{
    // The nodes are one array, so this pointer must still be its first element.
    delete[] m_pRequestPool;
    m_pRequestPool = nullptr;
    m_aDevices.RemoveAll();
}

int VnSaveDataManagerBase::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddUpdateManager(this);
    return 1;
}

VnSaveDataBlock* VnSaveDataManagerBase::CreateDataBlock(uint32_t uA, uint32_t uV, uint32_t uW, uint32_t uB, uint32_t uX)
{
    // A size that wraps past 32 bits would describe a block smaller than its data.
    if (uB > UINT32_MAX - VnSaveDataBlock::HEADER_SIZE) return nullptr;
    return new VnSaveDataBlock(uA, uV, uW, uB, uX);
}

VnSaveFileDescriptor* VnSaveDataManagerBase::CreateSaveFile(const char* pcName, uint32_t uA, uint32_t uB, uint32_t uC,
                                                            uint32_t uD)
{
    return new VnSaveFileDescriptor(pcName, uA, uB, uC, uD);
}

VnSaveDataContainer* VnSaveDataManagerBase::CreateContainer(const char* pcName, uint32_t uValue)
{
    return new VnSaveDataContainer(pcName, uValue);
}

int VnSaveDataManagerBase::AddDevice(VnSaveDataDevice* pDevice, int iStart, uint32_t uArgument)
{
    if (!pDevice || m_aDevices.IndexOf(pDevice) >= 0) return 0;
    m_aDevices.Add(pDevice);
    // An argument of 0 means the default, and the device is already listed when Start runs.
    if (iStart) pDevice->Start(uArgument ? uArgument : m_uDefaultDeviceArgument);
    return 1;
}

int VnSaveDataManagerBase::RemoveDevice(VnSaveDataDevice* pDevice, int iStop)
{
    if (!pDevice || m_aDevices.IndexOf(pDevice) < 0) return 0;
    if (iStop) pDevice->Stop();
    // Places are not stable: removing A from A, B, C leaves C, B.
    m_aDevices.RemoveFast(pDevice);
    return 1;
}

VnSaveDataRequest* VnSaveDataManagerBase::CreateRequest() { return new VnSaveDataRequest(); }

int VnSaveDataManagerBase::ReleaseRecord(VnSaveDataRecord* pRecord)
{
    if (!pRecord) return 0;
    VnSaveDataRecordOwner* pOwner = pRecord->GetOwner();
    // Deletes when there is no owner or the owner answers non-zero. The result is 1 even if the
    // owner keeps the record, so callers cannot learn from it whether the pointer is still valid.
    if (!pOwner || pOwner->CanRelease(pRecord) != 0) delete pRecord;
    return 1;
}

uint32_t VnSaveDataManagerBase::CountRequestPoolRing() const
{
    if (!m_pRequestPool) return 0;
    uint32_t uCount = 1;
    // An intact ring gives 4. The bound ends the walk at 5 if the links never lead back to the
    // first node.
    for (const PoolNode* p = m_pRequestPool->m_pNext; p != m_pRequestPool && uCount <= REQUEST_POOL_SIZE;
         p = p->m_pNext)
        ++uCount;
    return uCount;
}

// ---------------------------------------------------------------------------
// VnSaveDataManager

VnSaveDataManager::VnSaveDataManager()
{
    SetName("VnSaveDataManager");
    SetPriority(PRIORITY);
}

void VnSaveDataManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Core");
}

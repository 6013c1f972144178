// The save-data manager: its device list (no duplicates, start and stop with
// the right argument, the last entry filling a removed slot), the records it
// makes with their fixed words and sizes, the owner's veto on release, and the
// storage operations that all answer "not available".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/capture/VnSaveDataManager.h"

namespace
{

class RecordingDevice : public VnSaveDataDevice
{
public:
    explicit RecordingDevice(std::vector<std::string>& rLog, const char* pcName) : m_rLog(rLog), m_pcName(pcName) {}
    void Start(uint32_t uArgument) override
    {
        m_rLog.push_back(std::string(m_pcName) + " start " + std::to_string(uArgument));
    }
    void Stop() override { m_rLog.push_back(std::string(m_pcName) + " stop"); }

private:
    std::vector<std::string>& m_rLog;
    const char* m_pcName;
};

class VetoOwner : public VnSaveDataRecordOwner
{
public:
    int CanRelease(VnSaveDataRecord* pRecord) override
    {
        m_pAsked = pRecord;
        return m_iAnswer;
    }
    int m_iAnswer = 0;
    VnSaveDataRecord* m_pAsked = nullptr;
};

} // namespace

TEST(SaveDataManager, DeviceListHasNoDuplicatesAndStartsWithTheRightArgument)
{
    std::vector<std::string> log;
    RecordingDevice a(log, "a"), b(log, "b"), c(log, "c");
    VnSaveDataManager manager;
    EXPECT_EQ(manager.GetPriority(), -600);
    manager.SetDefaultDeviceArgument(7);

    EXPECT_EQ(manager.AddDevice(nullptr, 1, 5), 0);
    EXPECT_EQ(manager.AddDevice(&a, 1, 5), 1);
    EXPECT_EQ(manager.AddDevice(&a, 1, 5), 0); // already listed: not started again
    EXPECT_EQ(manager.AddDevice(&b, 1, 0), 1); // argument 0: the default argument
    EXPECT_EQ(manager.AddDevice(&c, 0, 9), 1); // no start flag
    ASSERT_EQ(manager.GetDeviceCount(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a start 5", "b start 7"}));

    // The last entry moves into the removed slot.
    EXPECT_EQ(manager.RemoveDevice(&a, 1), 1);
    ASSERT_EQ(manager.GetDeviceCount(), 2u);
    EXPECT_EQ(manager.GetDevice(0), &c);
    EXPECT_EQ(manager.GetDevice(1), &b);
    EXPECT_EQ(manager.RemoveDevice(&a, 1), 0); // no longer listed: not stopped twice
    EXPECT_EQ(manager.RemoveDevice(&b, 0), 1);
    EXPECT_EQ(manager.RemoveDevice(nullptr, 1), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a start 5", "b start 7", "a stop"}));
    ASSERT_EQ(manager.GetDeviceCount(), 1u);
    EXPECT_EQ(manager.GetDevice(0), &c);
}

TEST(SaveDataManager, RecordsCarryTheirFixedWordsAndSizes)
{
    VnSaveDataManager manager;
    VnSaveDataBlock* pBlock = manager.CreateDataBlock(1, 2, 3, 100, 4);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(pBlock->GetKindTag(), 0xCCEEAADDu);
    EXPECT_EQ(pBlock->GetSize(), 132u);
    EXPECT_EQ(pBlock->GetHeaderSize(), 32u);
    EXPECT_EQ(pBlock->GetDataSize(), 100u);
    EXPECT_EQ(pBlock->m_uA, 1u);
    EXPECT_EQ(pBlock->m_uV, 2u);
    EXPECT_EQ(pBlock->m_uW, 3u);
    EXPECT_EQ(pBlock->m_uX, 4u);
    EXPECT_EQ(pBlock->GetOwner(), nullptr);
    EXPECT_EQ(manager.ReleaseRecord(pBlock), 1);

    // The largest data size whose total still fits 32 bits, and the first that does not.
    VnSaveDataBlock* pLargest = manager.CreateDataBlock(0, 0, 0, 0xFFFFFFDFu, 0);
    ASSERT_NE(pLargest, nullptr);
    EXPECT_EQ(pLargest->GetSize(), 0xFFFFFFFFu);
    manager.ReleaseRecord(pLargest);
    EXPECT_EQ(manager.CreateDataBlock(0, 0, 0, 0xFFFFFFE0u, 0), nullptr);

    VnSaveFileDescriptor* pFile = manager.CreateSaveFile("CORVANE_SAVE", 10, 20, 30, 40);
    EXPECT_EQ(pFile->GetKindTag(), 0xFFEEAADDu);
    EXPECT_STREQ(pFile->m_acName, "CORVANE_SAVE");
    EXPECT_EQ(pFile->m_uA, 10u);
    EXPECT_EQ(pFile->m_uB, 20u);
    EXPECT_EQ(pFile->m_uC, 30u);
    EXPECT_EQ(pFile->m_uD, 40u);
    EXPECT_EQ(pFile->m_uThree, 3u);
    EXPECT_EQ(pFile->m_uThirtyTwo, 32u);
    EXPECT_EQ(pFile->m_auOnes[0], 1u);
    EXPECT_EQ(pFile->m_auOnes[1], 1u);
    EXPECT_EQ(pFile->m_aEntries.GetCount(), 0u);
    manager.ReleaseRecord(pFile);
    // A 13th character is cut, never written past the name.
    VnSaveFileDescriptor* pLong = manager.CreateSaveFile("ABCDEFGHIJKLMNOP", 0, 0, 0, 0);
    EXPECT_STREQ(pLong->m_acName, "ABCDEFGHIJKL");
    manager.ReleaseRecord(pLong);

    VnSaveDataContainer* pContainer = manager.CreateContainer("Slot1", 5);
    EXPECT_STREQ(pContainer->m_name.GetCStr(), "Slot1");
    EXPECT_EQ(pContainer->m_uValue, 5u);
    EXPECT_EQ(pContainer->m_iIndex, -1);
    manager.ReleaseRecord(pContainer);

    VnSaveDataRequest* pRequest = manager.CreateRequest();
    EXPECT_EQ(pRequest->m_uOne, 1u);
    manager.ReleaseRecord(pRequest);
    EXPECT_EQ(manager.CountRequestPoolRing(), 4u);
}

TEST(SaveDataManager, OwnerCanKeepABlockFromRelease)
{
    VnSaveDataManager manager;
    VetoOwner owner;
    VnSaveDataBlock* pBlock = manager.CreateDataBlock(0, 0, 0, 8, 0);
    pBlock->SetOwner(&owner);
    EXPECT_EQ(manager.ReleaseRecord(pBlock), 1);
    EXPECT_EQ(owner.m_pAsked, pBlock); // kept: still readable
    EXPECT_EQ(pBlock->GetSize(), 40u);
    owner.m_iAnswer = 1;
    EXPECT_EQ(manager.ReleaseRecord(pBlock), 1); // deleted now (the sanitizer build sees a leak otherwise)
    EXPECT_EQ(manager.ReleaseRecord(nullptr), 0);
}

TEST(SaveDataManager, StorageOperationsAnswerNotAvailable)
{
    VnSaveDataManager manager;
    VnSaveDataManagerBase& base = manager;
    EXPECT_EQ(base.StorageOp110(1, 2, 3) + base.StorageOp111(1, 2, 3) + base.StorageOp112(1, 2, 3) +
                  base.StorageOp113(1, 2) + base.StorageOp114(1, 2, 3) + base.StorageOp115(1, 2, 3) +
                  base.StorageOp116(1, 2, 3) + base.StorageOp117(1, 2) + base.StorageOp118(1, 2) +
                  base.StorageOp119(1, 2) + base.StorageOp120(1, 2) + base.StorageOp121(1, 2) +
                  base.StorageQuery122(1) + base.StorageOp123(1, 2) + base.StorageQuery124() + base.StorageQuery127() +
                  base.StorageQuery128(),
              0);
}

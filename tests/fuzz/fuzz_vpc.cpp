// Fuzz target: binary node files (".vpc"). Any bytes must decode into native
// objects or be refused as a whole, never crash, hang, read outside the bytes
// or allocate without bound; what decodes must keep the promises the linking
// relies on (parents inside the file and free of loops, track blocks of the
// sizes their counts say).
//
// Input: the file's bytes. Seeds: tests/fuzz/seeds/vpc/ (files made by the
// node-file writer). Run with scripts/fuzz vpc [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/VnCoreTypes.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "host/os/VnHostLog.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
// A resource class of our own, so that resource images are decoded too.
class FuzzResource : public VnNodeBase
{
    VN_DECLARE_TYPE(FuzzResource)

public:
    uint32_t m_uiWord = 0;
};

int DecodeFuzzResource(VnObjectBase* pObject, const VnStoredImage& image)
{
    if (!image.Has(96, 4)) return 0;
    static_cast<FuzzResource*>(pObject)->m_uiWord = image.U32(96);
    return 1;
}

void Check(bool b)
{
    if (!b) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bOnce = [] {
        VnFuzzQuietLog();
        VnRegisterCoreTypes();
        VN_ADD_NODE_TYPE(FuzzResource, VnNodeBase, "VTRS", nullptr, 104);
        VnRegisterImageDecoder(VN_CLASSID("VTRS"), &DecodeFuzzResource);
        return true;
    }();
    (void)s_bOnce;

    VnBinaryNodeFile file;
    const VnBinaryNodeFile::Result eResult = file.Decode(data, size, "fuzz.vpc", 288);
    if (eResult != VnBinaryNodeFile::VN_BNF_LOADED) {
        Check(file.GetChunks().empty());
        return 0;
    }
    Check(file.GetVersion() == 46 || file.GetVersion() == 47);
    const int64_t iCount = static_cast<int64_t>(file.GetChunks().size());
    for (int64_t i = 0; i < iCount; ++i) {
        const VnBinaryNodeChunk& chunk = file.GetChunks()[i];
        if (chunk.m_pHeader) {
            const int32_t iParent = chunk.m_pHeader->m_iParentChunk;
            Check(iParent >= -1 && iParent < iCount && iParent != i);
        }
        for (const VnBinaryNodeTrack& track : chunk.m_aTracks) {
            const int iSize = VnBinaryNodeFile::TrackValueSize(track.m_uiKind);
            Check(iSize >= 0);
            if (track.m_bHasKeys) {
                Check(track.m_uiCount >= 2 && track.m_aTimes.size() == track.m_uiCount);
                Check(track.m_aValues.size() == size_t(track.m_uiCount) * iSize);
                Check(track.m_uiCurrentKey <= track.m_uiCount - 2);
            } else if (iSize > 0) {
                Check(track.m_aValues.size() == size_t(iSize));
            }
        }
    }
    return 0;
}

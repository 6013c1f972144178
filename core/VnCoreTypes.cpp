// The core library's type registration: one line per type, in the order of
// the engine's type table. The application's start-up calls this (with the
// other libraries' registration functions) before anything else runs.
#include "core/VnManagerBase.h"
#include "core/VnNodeBase.h"
#include "core/VnTypeRecord.h"

void VnRegisterCoreTypes()
{
    if (!VnTypeRecord::BeginLibraryRegistration("core")) return;

    VnTypeRecord::AddNodeType(&VnNodeBase::ms_pTypeRecord, "VnNodeBase", nullptr, VN_CLASSID("VCNB"), nullptr,
                              VN_NODE_BASE_IMAGE_SIZE, &VnNodeBase::CreateObject);
    VnTypeRecord::AddNodeType(&VnManagerBase::ms_pTypeRecord, "VnManagerBase", &VnNodeBase::ms_pTypeRecord,
                              VN_CLASSID("VMMB"), nullptr, 0, nullptr);
}

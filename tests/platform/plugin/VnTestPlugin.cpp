// A plug-in for the application tests: registers one node type and hands its
// record to the application.
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "platform/application/VnApplication.h"

namespace
{
class VnTestPluginNode : public VnNodeBase
{
    VN_DECLARE_TYPE(VnTestPluginNode)
};
} // namespace

extern "C" __attribute__((visibility("default"))) VnTypeRecord* VnInitialisePlugin(VnApplication* pApplication)
{
    VnTypeRecord* pRecord =
        VnTypeRecord::AddNodeType(&VnTestPluginNode::ms_pTypeRecord, "VnTestPluginNode", &VnNodeBase::ms_pTypeRecord,
                                  VN_CLASSID("VTPN"), nullptr, 96, &VnTestPluginNode::CreateObject);
    return pApplication ? pApplication->AddTypeRecords(pRecord) == nullptr ? nullptr : pRecord : nullptr;
}

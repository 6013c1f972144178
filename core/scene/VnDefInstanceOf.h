// The body most definitions' CreateInstance share: a new object of the
// definition's instance class, given the common instance initialisation and,
// for a transform definition, the definition's matrix and animator channel.
// A definition whose CreateInstance does only that derives from
// VnDefInstanceOf instead of writing it again.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefTransformNode.h"

class VnSgNode;

// A new TInstance of def, into out with its count; iRegister as InitInstance
// takes it. Answers the instance.
template <class TInstance, class TDef>
TInstance* VnMakeInstance(TDef& def, VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                          int iCreateChildren, int iRegister = 1)
{
    VnTNodeRef<TInstance> instance(new TInstance());
    def.InitInstance(instance.Get(), uiKey, pcName, pParent, iCreateChildren, iRegister);
    if constexpr (std::is_base_of_v<VnDefTransformNode, TDef>)
        def.InitInstanceTransform(instance.Get(), def.m_iAnimatorControlChannelIndex);
    out = instance.Get();
    return instance.Get();
}

// TBase with a CreateInstance that makes a TInstance as above and answers 1.
// TInstance may be declared after the class that names it, as long as it is
// complete where the definition is used.
template <class TInstance, class TBase>
class VnDefInstanceOf : public TBase
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnMakeInstance<TInstance>(*this, out, uiKey, pcName, pParent, iCreateChildren);
        return 1;
    }
};

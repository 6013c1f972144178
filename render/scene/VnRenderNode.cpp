#include "render/scene/VnRenderNode.h"

VnSgRenderNode::VnSgRenderNode() { SetExtFlagBits(0x1000200u | 0x220u); }

// The targets whose input is a resource node's stored image (as node files keep it): the node made, held counted
// by the target, and its image decoded from the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "core/object/VnStoredImage.h"

// The node, or null when it refuses the bytes; ref holds it either way, so it goes with the target's input.
template <class TNode>
TNode* VnFuzzDecodeImage(VnNodeRef& ref, const uint8_t* data, size_t size)
{
    auto* pNode = new TNode();
    ref = pNode;
    return pNode->DecodeImage(VnStoredImage(data, static_cast<uint32_t>(size))) ? pNode : nullptr;
}

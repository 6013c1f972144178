// A node of any class that counts the triggers it is sent and answers each
// as handled: a sound a foe plays, a trap a prop sets off.
//
//   VnTNodeRef<VnTestCountingTriggers<VnSgAudioNode>> shot(new VnTestCountingTriggers<VnSgAudioNode>());
#pragma once

template <class Node>
class VnTestCountingTriggers : public Node
{
public:
    int Trigger() override
    {
        ++m_iTriggers;
        return 1;
    }
    int m_iTriggers = 0;
};

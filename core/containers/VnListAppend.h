// Appending to a singly linked list that is kept as a head and a tail and
// linked through the nodes' own m_pNext.
#pragma once

template <class T>
void VnListAppend(T*& rpHead, T*& rpTail, T* pNode)
{
    pNode->m_pNext = nullptr;
    (rpTail ? rpTail->m_pNext : rpHead) = pNode;
    rpTail = pNode;
}

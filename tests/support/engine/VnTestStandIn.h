// A stand-in of the test's own in the static slot the code under test finds it by (a manager's ms_pInstance), for
// as long as this lives. The slot is put back as it was when this goes, also when a failed ASSERT leaves the test
// early: a slot left pointing at the test's stand-in, gone with the test, would be read by every later test of the
// program. Declare it after the stand-in, so that the slot is put back before the stand-in goes.
//
//   VnDebugManager lines;
//   const VnTestStandIn standIn(VnDebugManager::ms_pInstance, &lines);
#pragma once

#include <type_traits>

template <class T>
class VnTestStandIn
{
public:
    VnTestStandIn(T*& rpSlot, std::type_identity_t<T>* pStandIn) : m_rpSlot(rpSlot), m_pSaved(rpSlot)
    {
        rpSlot = pStandIn;
    }
    ~VnTestStandIn() { PutBack(); }
    // The slot as it was, now: for a test whose stand-in must leave before the test's other objects go.
    void PutBack() { m_rpSlot = m_pSaved; }
    VnTestStandIn(const VnTestStandIn&) = delete;
    VnTestStandIn& operator=(const VnTestStandIn&) = delete;

private:
    T*& m_rpSlot;
    T* m_pSaved;
};

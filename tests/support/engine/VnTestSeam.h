// A seam's provider installed for a scope: the provider installed before it is put back as the scope ends, also when
// an assertion ends the test early (a fake on the test's stack must not stay installed past it).
//
//   VnTestCameraEye view;
//   const VnTestSeam<VnCameraServices> cameras(&VnSeams::SetCameras, &view);
#pragma once

#include "core/seams/VnSeams.h"

template <typename Interface>
class VnTestSeam
{
public:
    using Setter = Interface* (*)(Interface*);
    VnTestSeam(Setter set, Interface* pProvider) : m_set(set), m_pPrevious(set(pProvider)) {}
    ~VnTestSeam() { Restore(); }
    VnTestSeam(const VnTestSeam&) = delete;
    VnTestSeam& operator=(const VnTestSeam&) = delete;

    // The provider before this one put back now, where the test wants it before the scope ends; once.
    void Restore()
    {
        if (m_bRestored) return;
        m_bRestored = true;
        m_set(m_pPrevious);
    }

private:
    Setter m_set;
    Interface* m_pPrevious;
    bool m_bRestored = false;
};

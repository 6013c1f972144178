// A provider of a seam or library service that code outliving the managers fills (the providers of the actors'
// services are made once for the run, while the managers they ask come and go with the front end and the acts):
// made at its first use and kept for the run, so that it is there whenever a seam is filled. It reaches each
// manager by `T::GetInstance()` on every call, answering a fixed fallback while the manager does not exist.
#pragma once

template <class TProvider>
TProvider& VnProviderOnce()
{
    static TProvider s_provider;
    return s_provider;
}

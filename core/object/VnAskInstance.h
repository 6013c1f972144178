// Reaching a manager by `T::GetInstance()` from code that outlives it (the providers of the actors' seams are made
// once for the run; the managers come and go with the front end and the acts): the manager's answer while it
// exists and a fixed fallback before and after; a word handed on while it does not exist is dropped.
#pragma once

template <class T, class Answer, class Ask>
Answer VnAskInstance(Answer fallback, Ask ask)
{
    T* p = T::GetInstance();
    return p ? static_cast<Answer>(ask(*p)) : fallback;
}

template <class T, class Tell>
void VnTellInstance(Tell tell)
{
    if (T* p = T::GetInstance()) tell(*p);
}

// Such a provider: made at its first use and kept for the run, so that it is there whenever a seam is filled.
template <class TProvider>
TProvider& VnProviderOnce()
{
    static TProvider s_provider;
    return s_provider;
}

#include "core/VnTextStream.h"

VnTextStream::VnTextStream(VnStream* pInner, int) : m_pInner(pInner), m_acLineEnd{'\r', '\n'} {}
VnTextStream::~VnTextStream() { delete m_pInner; }
int VnTextStream::Read(size_t, void*, size_t*) { return 0; }
int VnTextStream::Write(size_t, const void*, size_t*) { return 0; }
int64_t VnTextStream::GetSize() { return m_pInner ? m_pInner->GetSize() : 0; }
int VnTextStream::VPrintf(const char* pcFormat, va_list args) { return m_pInner ? m_pInner->VPrintf(pcFormat, args) : -1; }
int VnTextStream::GetChar() { return -1; }
int VnTextStream::StepBack() { return m_pInner ? m_pInner->StepBack() : 0; }
intptr_t VnTextStream::GetHandle() { return m_pInner ? m_pInner->GetHandle() : -1; }
int VnTextStream::ReadExact(size_t uiCount, void* pBuffer) { return Read(uiCount, pBuffer, nullptr); }
int VnTextStream::WriteExact(size_t uiCount, const void* pBuffer) { return Write(uiCount, pBuffer, nullptr); }

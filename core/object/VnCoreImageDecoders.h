// The stored-image decoders of the core library's header classes, registered
// with the core types.
#pragma once

void VnRegisterCoreImageDecoders();

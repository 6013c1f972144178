// The module writer: a four-channel, 31-sample tracker module made from a
// readable description, for tests and the demo data.
//
// Description (the engine's XML form):
//   <VnModule>
//     <Name>tiny</Name>
//     <Order>0 1 0</Order>
//     <Sample><Number>1</Number><Wave>square</Wave><Words>32</Words><Volume>64</Volume>
//             <RepeatStart>0</RepeatStart><RepeatWords>32</RepeatWords><Amplitude>100</Amplitude></Sample>
//     <Pattern><Number>0</Number>
//       <Row>0: 1 428 0 00 | - | 2 214 C 20 | -</Row>
//     </Pattern>
//   </VnModule>
// A row is its number, then four cells "sample period effect parameter"
// (effect and parameter in hexadecimal) or "-" for an empty cell. Waves are
// sine, square, saw, triangle or noise, 8-bit signed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VnModuleWriter
{
bool WriteFromDescription(const char* pcXml, size_t uiLength, std::vector<uint8_t>& out, std::string& error);
} // namespace VnModuleWriter

// Binary node files typed by hand from the layout page (docs/formats.md,
// "Binary node files"), every field with its offset: the node-file writer's
// output is compared with them and the loader reads them, so that neither
// side can agree with the other on a wrong layout.
#pragma once

#include <cstdint>
#include <vector>

// One chunk: a base header ("VCHB") creating a "VBDN" definition named "Door";
// no tag, tracks or resource. 424 bytes.
std::vector<uint8_t> VnTestVpcOneChunk();

// Two chunks: a scene header ("VSDH", 208) named "Level" with tag "T" and fog
// near 1, far 10; then a base header named "Box" whose parent is chunk 0, with
// a float track "X" (duration 2, keys (0, 1) and (1, 3)) and a resource image
// of class "VTRS" (object size 104, word 0x11223344 at 96). 928 bytes.
std::vector<uint8_t> VnTestVpcTwoChunks();

// One camera definition header ("VCEH", 224) named "Cam" for a "VCEN"
// definition: VertFov 50, HorizFov 70, NearZ 0.5, FarZ 400, aspect 2,
// transform flags 3, local matrix the identity moved by (1, 2, 3), channel -1,
// perspective 0, ortho scales 4 and 8, packed word 1023. 544 bytes.
std::vector<uint8_t> VnTestVpcCamera();

// One light definition header ("VLDH", 208) named "Lamp" for a "VDLN"
// definition: transform flags 2, light flags 0x2062 (a point light that lights
// areas and entities), local matrix the identity moved by (1, 2, 3), colour
// 0.5, 0.25, 1, ShadowMul 1, channel -1, Radius 6, cone angles 30 and 60.
// 528 bytes; the header at 288, its ColourR at file offset VN_TEST_VPC_LIGHT_COLOUR.
std::vector<uint8_t> VnTestVpcLight();
constexpr uint32_t VN_TEST_VPC_LIGHT_COLOUR = 288 + 176;

// One audio definition header ("VAUH", 176) named "Wind" for a "VAUD"
// definition: inherit-transform flag 1, local matrix the identity moved by
// (4, 5, 6), animator channel 2. 496 bytes; the header at 288.
std::vector<uint8_t> VnTestVpcAudio();

// One base header ("VCHB") creating a "VAAD" definition named "Anim" with one
// node-reference track (kind 22): "m_AnimNode" naming the node "Walk". 520 bytes.
std::vector<uint8_t> VnTestVpcNodeReference();

// File offsets of fields in the two-chunk fixture that tests damage.
constexpr uint32_t VN_TEST_VPC_HEADER0 = 288;   // first chunk header
constexpr uint32_t VN_TEST_VPC_HEADER1 = 504;   // second chunk header
constexpr uint32_t VN_TEST_VPC_TRACK = 616;     // the track record
constexpr uint32_t VN_TEST_VPC_KEYS = 660;      // its key block
constexpr uint32_t VN_TEST_VPC_FIXUPS = 704;    // the file node's fix-up table
constexpr uint32_t VN_TEST_VPC_IMAGE_END = 824; // N, where the resource image starts

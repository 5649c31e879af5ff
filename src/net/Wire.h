// Wire.h - reading and writing the realtime service's messages (schema: net/Protocol.fbs).
//
// Section map
//   1. Constants        protocol version, channels, the join and refusal codes
//   2. Values           property tables, call arguments
//   3. Reading          verify a received buffer; properties and arguments out of it, checked
//   4. Writing          one reusable builder per sender; properties and arguments into it
//   5. Poses            quantised pose on the wire and back
//   6. Text             UTF-8 checks and character counts
//
// Every buffer from the network goes through verify() before any field is read: it runs the
// FlatBuffers verifier with limits on depth, table count and size, and checks the file
// identifier. Fields that the verifier accepts can still be absent or too long: the read
// helpers below check presence and the Limits, and answer false with a reason instead.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/Limits.h"
#include "net/Poses_generated.h"
#include "net/Protocol_generated.h"
#include "platform/Math.h"
#include "platform/NetworkTypes.h"

namespace busnet {

namespace fb = flatbuffers;

// ---------------------------------------------------------------------------------------------
// 1. Constants
// ---------------------------------------------------------------------------------------------
// 2: pose frames go as plain datagrams beside ENet, marked with the Welcome's pose token
constexpr uint16_t kProtocolVersion = 2;
constexpr uint8_t kReliableChannel = 0;  // room traffic and calls: reliable, ordered
constexpr uint8_t kPoseChannel = 1;      // poses: unreliable, sequenced (older ones dropped)
constexpr uint8_t kChannelCount = 2;
constexpr int16_t kNoArrival = -32768;    // a pose frame's `arrival` when the server has none
// The data of a disconnection the server starts: kRefuseDataBase + the wire::RefuseCode.
constexpr uint32_t kRefuseDataBase = 100;
// View ids below this belong to objects of a scene (set by its builder, the same on every
// client); the server hands out ids from here up for instantiated objects.
// Each seat owns a block of ids, so a client names its new object itself and has it at once:
// seat s instantiates views kFirstInstantiatedView + s * kViewsPerSeat + 0..kViewsPerSeat-1.
constexpr int kFirstInstantiatedView = 1000;
constexpr int kViewsPerSeat = 100;
constexpr int kMaxSeats = 10;
inline int firstViewOfSeat(int seat) { return kFirstInstantiatedView + seat * kViewsPerSeat; }
inline int seatOfView(int view) {
    return view >= kFirstInstantiatedView && view < kFirstInstantiatedView + kMaxSeats * kViewsPerSeat
               ? (view - kFirstInstantiatedView) / kViewsPerSeat : -1;
}

// The codes of failures and refusals (RequestFailed.code) are eng::JoinCode for CreateRoom and
// JoinRoom and eng::RefusalCode for the other requests.
using eng::JoinCode;
using eng::RefusalCode;

// ---------------------------------------------------------------------------------------------
// 2. Values
// ---------------------------------------------------------------------------------------------
using PropertyMap = eng::Properties;
using eng::NetArgs;
using eng::NetValue;

// ---------------------------------------------------------------------------------------------
// 3. Reading
// ---------------------------------------------------------------------------------------------
// The envelope in `data`, or nullptr when the buffer is not a well-formed message of this
// protocol (wrong identifier, a verifier failure, larger than maxBytes, no message).
const wire::Envelope* verify(const uint8_t* data, size_t size, size_t maxBytes = 64 * 1024);
// The same for a pose frame (channel 1).
const wire::PoseFrame* verifyPoses(const uint8_t* data, size_t size, size_t maxBytes = 64 * 1024);

// Each reads a vector out of a verified message into `out` (replacing it), checking presence,
// counts and lengths against `limits`. False with `why` filled when something is off; `out`
// is then unspecified.
bool readProperties(const fb::Vector<fb::Offset<wire::Property>>* v, const Limits& limits, PropertyMap& out, std::string& why);
bool readArgs(const fb::Vector<fb::Offset<wire::Arg>>* v, const Limits& limits, NetArgs& out, std::string& why);
// Without limits (what a client reads from its server).
void readPropertiesUnchecked(const fb::Vector<fb::Offset<wire::Property>>* v, PropertyMap& out);
void readArgsUnchecked(const fb::Vector<fb::Offset<wire::Arg>>* v, NetArgs& out);
inline std::string_view str(const fb::String* s) { return s ? std::string_view(s->data(), s->size()) : std::string_view(); }

// ---------------------------------------------------------------------------------------------
// 4. Writing
// ---------------------------------------------------------------------------------------------
// One builder reused for every message a sender writes, so a steady stream of messages does
// not allocate once the builder has grown to the largest of them.
class Writer {
public:
    explicit Writer(size_t initialBytes = 1024) : fbb_(initialBytes) {}
    fb::FlatBufferBuilder& fbb() { return fbb_; }
    // Starts a new message (drops whatever was built).
    fb::FlatBufferBuilder& begin() { fbb_.Clear(); return fbb_; }
    // Finishes the message whose table is `msg`; the bytes stay valid until the next begin().
    template <class T>
    std::span<const uint8_t> finish(fb::Offset<T> msg) {
        auto env = wire::CreateEnvelope(fbb_, wire::MessageTraits<T>::enum_value, msg.Union());
        wire::FinishEnvelopeBuffer(fbb_, env);
        return {fbb_.GetBufferPointer(), fbb_.GetSize()};
    }
    // Finishes a pose frame (channel 1), which goes without the envelope.
    std::span<const uint8_t> finishPoses(uint32_t serverTime, const std::vector<wire::Pose>& poses, uint32_t token = 0,
                                         int16_t arrival = kNoArrival) {
        fbb_.Clear();
        auto v = fbb_.CreateVectorOfStructs(poses.data(), poses.size());
        wire::FinishPoseFrameBuffer(fbb_, wire::CreatePoseFrame(fbb_, serverTime, v, token, arrival));
        return {fbb_.GetBufferPointer(), fbb_.GetSize()};
    }
    fb::Offset<fb::Vector<fb::Offset<wire::Property>>> properties(const PropertyMap& m);
    fb::Offset<fb::Vector<fb::Offset<wire::Arg>>> args(const NetArgs& a);

private:
    fb::FlatBufferBuilder fbb_;
};

// ---------------------------------------------------------------------------------------------
// 5. Poses
// ---------------------------------------------------------------------------------------------
// Positions to 1 cm (±21,000 km), rotations to about 0.1 degree.
wire::Pose packPose(uint16_t view, eng::Vec3 position, eng::Quat rotation, uint16_t time);
eng::Vec3 posePosition(const wire::Pose& p);
eng::Quat poseRotation(const wire::Pose& p);

// ---------------------------------------------------------------------------------------------
// 6. Text
// ---------------------------------------------------------------------------------------------
// Characters (code points) of valid UTF-8 text; -1 when the text is not valid UTF-8 or holds a
// control character (a name or message with a line break or NUL is refused, not shown).
int utf8Chars(std::string_view s);
// True when the text is empty or only blanks.
bool isBlank(std::string_view s);

}  // namespace busnet

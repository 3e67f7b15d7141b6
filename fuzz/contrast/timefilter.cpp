/*
 * Drives the grey-scale time filter through sequences of calls on one filter. TimeFilter keeps a
 * single Stream for each input, and every Call may first change the frame size, the records or one
 * motion matrix, then makes one of three library calls. What is not changed carries over, so a
 * call can meet records and history from frames of another size.
 */
#include <algorithm>

#include "fuzz/harness.h"
#include "phantoms/contrasthost.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

// The frame size and the records last from call to call, so that sequences build up.
class Stream {
 public:
  explicit Stream(Input& input) : m_input(input) { Resize(); }

  void Call() {
    if (m_input.Rarely()) Resize();
    if (m_input.Int(0, 3) == 1) ChangeRecords();
    if (m_input.Flag()) Move(m_input.Flag() ? m_filter.mvi.motion : m_filter.start.motion);
    const int call = m_input.Int(0, 7);
    // Of eight draws, five execute, two select the maximum and one checks for black.
    call < 5 ? Execute() : call < 7 ? SelectMax() : CheckBlack();
  }

 private:
  float Real(double lowest, double highest) {
    return static_cast<float>(m_input.HostileReal(lowest, highest));
  }

  void Resize() { m_size = {m_input.Extent(40), m_input.Extent(40)}; }

  void Move(float* motion) {
    // Listing 0.1 twice makes small motions twice as likely as large ones.
    const float reach = m_input.OneOf({0.1f, 0.1f, 4.0f});
    // Starting again from the identity keeps repeated moves from adding up.
    host::SetMotion(motion, cv::Matx33f::eye());
    for (int i = 0; i < 9; ++i) motion[i] += m_input.Flag() ? Real(-reach, reach) : 0;
  }

  void ChangeRecords() {
    GrayScaleAffineParam& affine = m_filter.affine;
    // Comes before the assignments below, so that nothing it writes can undo them.
    m_filter.EnableEstimate(m_input.HostileInt(1, 5), {{}, m_size});
    affine.enable = m_input.Rarely() ? 0 : 1;
    affine.averageReference = m_input.Int(0, 1);
    affine.result = m_input.RarelyNull(affine.result);
    while (m_input.Flag()) affine.roi[m_input.Int(0, 3)] = m_input.HostileInt(0, 20);

    GrayScaleMviStartParam& start = m_filter.start;
    // Replaces the whole record and leaves its motion zero, so Move has to follow.
    start = {m_input.Int(0, 3) == 1, {}, Real(0, 2), Real(0, 2), Real(0, 50), {}};
    Move(start.motion);

    GrayScaleMviParam& mvi = m_filter.mvi;
    // Starts from a plain set-up, so the fields that the loop below passes over keep usable
    // values.
    mvi = host::PlainAccumulation(m_input.HostileInt(1, 5));
    mvi.enable = m_input.Int(0, 1);
    mvi.useDetailMap = m_input.Int(0, 1);
    for (float* field :
         {&mvi.expWeight, &mvi.sigmoidGain, &mvi.frameRate, &mvi.gain, &mvi.scaleTolerance,
          &mvi.shearTolerance, &mvi.shiftTolerance, &mvi.windowSeconds, &mvi.detailRadius,
          &mvi.smoothSize, &mvi.detailSpan, &mvi.detailPower, &mvi.detailTop}) {
      if (m_input.Flag()) *field = Real(0, 10);
    }
  }

  // The last row has no padding.
  std::vector<std::uint8_t> Frame(int stride) {
    // Without this, an empty size with a wide stride would step back before the start of an empty
    // buffer.
    if (m_size.empty()) return {};
    // A stride below the width counts as no padding. A width of 40, a stride of 48 and 10 rows
    // give 480 - 8 = 472 bytes.
    const int padding = std::max(stride, m_size.width) - m_size.width;
    const auto greys = m_input.Greys(m_size.width + padding, m_size.height);
    return {greys.begin(), greys.end() - padding};
  }

  int Stride() { return m_input.Flag() ? m_size.width : m_input.Extent(48); }

  void Execute() {
    // In the order previous, current, out.
    std::int32_t strides[] = {m_size.width, m_size.width, m_size.width};
    if (m_input.Flag()) std::generate_n(strides, 3, [&] { return Stride(); });
    auto previous = Frame(strides[0]);
    auto current = Frame(strides[1]);
    auto out = Frame(strides[2]);
    const int mode = m_input.OneOf({511, 511, 511, 256, m_input.HostileInt(0, 255)});
    // Mode 256 gets 4096 random bytes; the other modes get 65536 zeros.
    auto table = mode == 256 ? m_input.Greys(64, 64) : std::vector<std::uint8_t>(256 * 256);
    // Only equal strides may share a buffer, since its size follows from the stride.
    const bool inPlace = m_input.Rarely() && strides[1] == strides[2];
    qef_gray_scale_time_filter_execute(
        m_input.RarelyNull(m_filter.handle.get()), m_size.width, m_size.height,
        m_input.RarelyNull(table.data()), m_input.RarelyNull(previous.data()),
        m_input.RarelyNull(current.data()), m_input.RarelyNull((inPlace ? current : out).data()),
        m_input.RarelyNull(strides), m_input.HostileInt(2, 2), m_input.RarelyNull(&m_filter.score),
        m_input.RarelyNull(&m_filter.affine), m_input.RarelyNull(&m_filter.mvi),
        m_input.RarelyNull(&m_filter.start), mode);
  }

  void SelectMax() {
    const int count = m_input.Extent(3);
    auto frame = Frame(0);
    auto out = frame;
    // Keeps at least one entry even if count is zero or negative; count itself is passed on
    // unchanged. The entries point to the same frame, or are null.
    std::vector<const std::uint8_t*> frames(std::max(count, 1));
    for (auto& entry : frames) entry = m_input.RarelyNull(frame.data());
    qef_gray_scale_time_filter_selectmax(
        m_input.RarelyNull(m_filter.handle.get()), m_input.RarelyNull(frames.data()), count,
        m_input.RarelyNull(out.data()), m_size.width, m_size.height,
        m_input.RarelyNull(&m_filter.mvi), m_input.RarelyNull(&m_filter.start));
  }

  void CheckBlack() {
    const int stride = Stride();
    auto image = Frame(stride);
    // Height comes before width here, unlike in the other two calls, and the handle is null each
    // time.
    qef_gray_scale_time_filter_checkblackimage(nullptr, stride, m_size.height, m_size.width,
                                               m_input.HostileInt(0, 40), m_input.Int(0, 255),
                                               m_input.RarelyNull(image.data()));
  }

  Input& m_input;
  host::TimeFilter m_filter;
  cv::Size m_size;
};

void TimeFilter(Input& input) {
  // One draw switches both dumps. They are set before the stream creates its filter, and outlive
  // it because locals are destroyed in reverse order.
  const char* dumps = input.Rarely() ? "1" : "0";
  const host::ScopedSetting estimateDump("DebugHelper", "dump_affine_estimate", dumps);
  const host::ScopedSetting mviDump("DebugHelper", "dump_cbi_mvi", dumps);
  Stream stream(input);
  while (input.AnotherCall()) stream.Call();
}

const Driver kDriver("timefilter", TimeFilter);

}  // namespace
}  // namespace qef::fuzz

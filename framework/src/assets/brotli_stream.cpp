#include "brotli_stream.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <memory>

namespace framework {

namespace {

constexpr std::size_t work_buffer_size = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

} // namespace

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> output;
    output.reserve(stream.size());
    std::array<std::uint8_t, work_buffer_size> output_buffer{};

    // The stream stays valid for the whole call (in the application it is the executable's
    // constant table), so the decoder reads it in place, one 4,096-byte window at a time.
    std::size_t consumed = 0;
    std::size_t available_in = 0;
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        if (available_in == 0 && consumed < stream.size()) {
            std::size_t chunk = std::min(work_buffer_size, stream.size() - consumed);
            next_in = stream.data() + consumed;
            consumed += chunk;
            available_in = chunk;
        }
        std::size_t available_out = output_buffer.size();
        std::uint8_t* next_out = output_buffer.data();
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        output.insert(output.end(), output_buffer.data(), next_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // One complete stream and nothing after it; stray bytes mean a damaged entry.
            if (available_in != 0 || consumed != stream.size()) {
                return std::nullopt;
            }
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            if (consumed == stream.size()) {
                return std::nullopt;
            }
            break;
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

} // namespace framework

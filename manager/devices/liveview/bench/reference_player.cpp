// The live-view benchmark's reference: a minimal SDL2 + FFmpeg player that
// shows one H.264 clip as several streams in one window, each tile decoded by
// its own decoder (one thread each, as the client's) in real time at 25
// frames per second, through SDL's software renderer into the window's
// shared-memory framebuffer (no GPU is assumed: the client's display does
// not use one either; SDL scales with its default, nearest pixels). All tiles are updated, then the window is presented
// once a frame time. Not part of the product.
//
//   live_reference_player CLIP WARM_S MEASURE_S WIDTH HEIGHT [X,Y,W,H...]
//
// Without tiles it only keeps its window up (the benchmark's idle run).
//
// Prints "warm" once the warm-up is over, then at the end of the measured
// time "done <pictures shown> <CPU seconds> <RSS kB>" for that time only,
// and ends when its input closes.
#include <SDL2/SDL.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The clip's access units, as the H.264 parser cuts them.
std::vector<std::vector<uint8_t>> Packets(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    const uint8_t* at = bytes.data();
    int left = int(bytes.size());
    while (left >= 0) {
        uint8_t* unit = nullptr;
        int size = 0;
        const int used = av_parser_parse2(parser, context, &unit, &size, at, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (size > 0) out.emplace_back(unit, unit + size);
        if (left == 0) break;  // the flush call
        at += used;
        left -= used;
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return out;
}

struct Tile {
    SDL_Rect rect;
    AVCodecContext* decoder = nullptr;
    SDL_Texture* texture = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s CLIP WARM_S MEASURE_S WIDTH HEIGHT X,Y,W,H...\n", argv[0]);
        return 2;
    }
    const auto packets = Packets(argv[1]);
    const int warm = std::atoi(argv[2]), measure = std::atoi(argv[3]);
    if (packets.empty()) return 1;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The window's pixels go to the X server through shared memory, not
    // through Mesa's software GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("reference", 0, 0, std::atoi(argv[4]), std::atoi(argv[5]),
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) return 1;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    std::vector<Tile> tiles;
    for (int i = 6; i < argc; ++i) {
        Tile t;
        if (std::sscanf(argv[i], "%d,%d,%d,%d", &t.rect.x, &t.rect.y, &t.rect.w, &t.rect.h) != 4) return 2;
        t.decoder = avcodec_alloc_context3(codec);
        t.decoder->thread_count = 1;
        if (avcodec_open2(t.decoder, codec, nullptr) < 0) return 1;
        tiles.push_back(t);
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    uint64_t shown = 0, shownAtWarm = 0;
    double cpuAtWarm = 0;
    const auto start = std::chrono::steady_clock::now();
    const size_t ticks = size_t(warm + measure) * 25;
    for (size_t k = 0; k < ticks; ++k) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * k));
        if (k == size_t(warm) * 25) {
            shownAtWarm = shown;
            cpuAtWarm = CpuSeconds();
            std::printf("warm\n");
            std::fflush(stdout);
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        for (Tile& t : tiles) {
            const auto& unit = packets[k % packets.size()];
            packet->data = const_cast<uint8_t*>(unit.data());
            packet->size = int(unit.size());
            if (avcodec_send_packet(t.decoder, packet) < 0) continue;
            while (avcodec_receive_frame(t.decoder, frame) == 0) {
                if (!t.texture)
                    t.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                                  frame->width, frame->height);
                SDL_UpdateYUVTexture(t.texture, nullptr, frame->data[0], frame->linesize[0], frame->data[1],
                                     frame->linesize[1], frame->data[2], frame->linesize[2]);
                ++shown;
            }
            if (t.texture) SDL_RenderCopy(renderer, t.texture, nullptr, &t.rect);
        }
        SDL_RenderPresent(renderer);
    }
    std::printf("done %llu %.3f %ld\n", (unsigned long long)(shown - shownAtWarm), CpuSeconds() - cpuAtWarm, RssKb());
    std::fflush(stdout);
    // The screen is read while the pictures are still up.
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {}
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (Tile& t : tiles) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        avcodec_free_context(&t.decoder);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

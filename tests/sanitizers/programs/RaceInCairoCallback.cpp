// Two threads each write a PNG through cairo into one sink, whose stream callback adds
// to a plain counter without a lock: a race on our own data, with cairo (and libpng)
// on both stacks. ThreadSanitizer must report it with tools/tsan.supp in force.
#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

struct Sink {
    std::uint64_t bytes = 0; // written by both threads, unguarded: the fault shown
    std::atomic<int> arrived{0};
};

cairo_status_t countBytes(void* closure, const unsigned char* /*data*/, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    sink->bytes += length;
    // Neither thread leaves its first call before the other has written once, so both
    // writes happen whatever the scheduler does, and no lock that cairo takes between
    // them can order one before the other. Relaxed operations order nothing for
    // ThreadSanitizer.
    thread_local bool first = true;
    if (first) {
        first = false;
        sink->arrived.fetch_add(1, std::memory_order_relaxed);
        while (sink->arrived.load(std::memory_order_relaxed) < 2)
            std::this_thread::yield();
    }
    return CAIRO_STATUS_SUCCESS;
}

void writePng(Sink* sink) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_surface_write_to_png_stream(surface, countBytes, sink);
    cairo_surface_destroy(surface);
}

} // namespace

int main() {
    Sink sink;
    std::thread first(writePng, &sink);
    std::thread second(writePng, &sink);
    first.join();
    second.join();
    return sink.bytes > 0 ? 0 : 1;
}

/*
 * Opens FFmpeg's shared libraries at run time by the major versions named in the build's headers,
 * then fills a table of function pointers by looking up each symbol across all of them.
 * bibliotecasFFmpeg does this once per process and keeps the outcome, success or failure, for
 * every later call. A missing library or symbol becomes a message for the user naming the package
 * or the function.
 */
#include "plataforma/bibliotecas_ffmpeg.h"

#include <dlfcn.h>

#include <array>
#include <vector>

namespace sorvenia {
namespace {

// For example, ("libavcodec", 59) gives "libavcodec.so.59".
std::string soname(const char* base, unsigned mayor) { return std::string(base) + ".so." + std::to_string(mayor); }

// Debian names each library's package after its file: libavcodec.so.59
// comes in libavcodec59.
std::string paquete(const std::string& nombre) {
    std::string p = nombre;
    // Erasing the four characters ".so." turns "libavcodec.so.59" into "libavcodec59"; a name
    // without them comes back unchanged.
    if (const auto so = p.find(".so."); so != std::string::npos) p.erase(so, 4);
    return p;
}

template <class F>
bool resolver(const std::vector<void*>& bibliotecas, const char* simbolo, F& destino) {
    // Handles are tried in list order and the first that has the symbol wins; `destino` is left as
    // it was when none has it.
    for (void* b : bibliotecas) {
        if (void* s = ::dlsym(b, simbolo); s != nullptr) {
            destino = reinterpret_cast<F>(s);
            return true;
        }
    }
    return false;
}

// Every function of the table, looked up by its own name. Returns the name
// of the first one missing, or null.
const char* resolverTodas(const std::vector<void*>& b, BibliotecasFFmpeg& t) {
// One name serves as both the table's field and the symbol's string, so they cannot differ; the
// first lookup that fails returns that name.
#define SORVENIA_FFMPEG(f) \
    if (!resolver(b, #f, t.f)) return #f;
    SORVENIA_FFMPEG(av_dict_free)
    SORVENIA_FFMPEG(av_dict_set)
    SORVENIA_FFMPEG(av_frame_alloc)
    SORVENIA_FFMPEG(av_frame_free)
    SORVENIA_FFMPEG(av_frame_get_buffer)
    SORVENIA_FFMPEG(av_frame_make_writable)
    SORVENIA_FFMPEG(av_interleaved_write_frame)
    SORVENIA_FFMPEG(av_log_set_level)
    SORVENIA_FFMPEG(av_opt_set)
    SORVENIA_FFMPEG(av_packet_alloc)
    SORVENIA_FFMPEG(av_packet_free)
    SORVENIA_FFMPEG(av_packet_rescale_ts)
    SORVENIA_FFMPEG(av_packet_unref)
    SORVENIA_FFMPEG(av_write_trailer)
    SORVENIA_FFMPEG(avcodec_alloc_context3)
    SORVENIA_FFMPEG(avcodec_find_encoder)
    SORVENIA_FFMPEG(avcodec_find_encoder_by_name)
    SORVENIA_FFMPEG(avcodec_free_context)
    SORVENIA_FFMPEG(avcodec_open2)
    SORVENIA_FFMPEG(avcodec_parameters_from_context)
    SORVENIA_FFMPEG(avcodec_receive_packet)
    SORVENIA_FFMPEG(avcodec_send_frame)
    SORVENIA_FFMPEG(avformat_alloc_output_context2)
    SORVENIA_FFMPEG(avformat_free_context)
    SORVENIA_FFMPEG(avformat_new_stream)
    SORVENIA_FFMPEG(avformat_write_header)
    SORVENIA_FFMPEG(avio_closep)
    SORVENIA_FFMPEG(avio_open)
    SORVENIA_FFMPEG(sws_freeContext)
    SORVENIA_FFMPEG(sws_getCachedContext)
    SORVENIA_FFMPEG(sws_scale)
#undef SORVENIA_FFMPEG
    return nullptr;
}

}  // namespace

std::span<const std::string> nombresBibliotecasFFmpeg() {
    // Those a library needs first, so each finds what it links against.
    static const std::array<std::string, 4> nombres{
        soname("libavutil", LIBAVUTIL_VERSION_MAJOR), soname("libswscale", LIBSWSCALE_VERSION_MAJOR),
        soname("libavcodec", LIBAVCODEC_VERSION_MAJOR), soname("libavformat", LIBAVFORMAT_VERSION_MAJOR)};
    return nombres;
}

Resultado<BibliotecasFFmpeg> cargarBibliotecasFFmpeg(std::span<const std::string> nombres) {
    std::vector<void*> abiertas;
    for (const std::string& nombre : nombres) {
        // RTLD_NOW makes the call fail here if the library cannot resolve its references, not at a
        // later call. With RTLD_LOCAL its symbols stay out of the global scope, so lookups go
        // through these handles.
        void* b = ::dlopen(nombre.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (b == nullptr)
            return Fallo{"No se puede hacer el vídeo: falta la biblioteca " + nombre +
                             " de FFmpeg en este ordenador (paquete " + paquete(nombre) + ").",
                         "video"};
        abiertas.push_back(b);
    }
    BibliotecasFFmpeg tabla;
    if (const char* falta = resolverTodas(abiertas, tabla); falta != nullptr)
        return Fallo{std::string("No se puede hacer el vídeo: las bibliotecas de FFmpeg de este ordenador no tienen ") +
                         falta + ".",
                     "video"};
    return tabla;
}

Resultado<const BibliotecasFFmpeg*> bibliotecasFFmpeg() {
    // A function-local static is initialized once, even with concurrent first calls, and a failure
    // is kept as well, so loading is never tried again.
    static const Resultado<BibliotecasFFmpeg> cargadas = [] {
        auto r = cargarBibliotecasFFmpeg(nombresBibliotecasFFmpeg());
        // From here on FFmpeg's own logging shows only errors and worse.
        if (r) r->av_log_set_level(AV_LOG_ERROR);
        return r;
    }();
    if (!cargadas) return cargadas.fallo();
    return &*cargadas;
}

}  // namespace sorvenia

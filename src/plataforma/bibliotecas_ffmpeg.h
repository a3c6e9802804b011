#pragma once
// FFmpeg's libraries, loaded the first time a video is made rather than at
// start. Linked into the program they and the dozens of codec libraries
// they pull in (x265, aom, dav1d, vpx, ...) are mapped and relocated at every
// start, a fifth of the time the dynamic loader takes, for a feature most
// sessions never use.
//
// Only the functions the encoder calls are looked up. Their types come from
// FFmpeg's own headers, and the libraries opened are those of the major
// versions those headers declare, so a table that loads is the ABI the
// encoder was compiled against.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <span>
#include <string>

#include "plataforma/resultado.h"

namespace sorvenia {

struct BibliotecasFFmpeg {
    decltype(&::av_dict_free) av_dict_free = nullptr;
    decltype(&::av_dict_set) av_dict_set = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer = nullptr;
    decltype(&::av_frame_make_writable) av_frame_make_writable = nullptr;
    decltype(&::av_interleaved_write_frame) av_interleaved_write_frame = nullptr;
    decltype(&::av_log_set_level) av_log_set_level = nullptr;
    decltype(&::av_opt_set) av_opt_set = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_packet_rescale_ts) av_packet_rescale_ts = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
    decltype(&::av_write_trailer) av_write_trailer = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_find_encoder) avcodec_find_encoder = nullptr;
    decltype(&::avcodec_find_encoder_by_name) avcodec_find_encoder_by_name = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_parameters_from_context) avcodec_parameters_from_context = nullptr;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet = nullptr;
    decltype(&::avcodec_send_frame) avcodec_send_frame = nullptr;
    decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2 = nullptr;
    decltype(&::avformat_free_context) avformat_free_context = nullptr;
    decltype(&::avformat_new_stream) avformat_new_stream = nullptr;
    decltype(&::avformat_write_header) avformat_write_header = nullptr;
    decltype(&::avio_closep) avio_closep = nullptr;
    decltype(&::avio_open) avio_open = nullptr;
    decltype(&::sws_freeContext) sws_freeContext = nullptr;
    decltype(&::sws_getCachedContext) sws_getCachedContext = nullptr;
    decltype(&::sws_scale) sws_scale = nullptr;
};

// The table, loaded once for the whole program (thread-safe; the libraries
// stay loaded until it ends). Fails with a sentence that names what is
// missing (code "video"), and fails the same way on every later call.
Resultado<const BibliotecasFFmpeg*> bibliotecasFFmpeg();

// The libraries the table is loaded from, by file name, in load order.
std::span<const std::string> nombresBibliotecasFFmpeg();

// Loads a table from the libraries named, for the program's table and for
// tests that name a library that is not there. The libraries opened are not
// closed again: FFmpeg may have started threads of its own inside them.
Resultado<BibliotecasFFmpeg> cargarBibliotecasFFmpeg(std::span<const std::string> nombres);

}  // namespace sorvenia

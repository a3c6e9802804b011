#pragma once
// A free TCP port of the loopback interface for a local server of ours:
// VideoEnDirecto::puertoLibre(desde), the first of `desde`, `desde` + 1, ...
// (200 ports in all, none above 65535) that sockets can bind on 127.0.0.1
// and on ::1 right now (a server of ours may take either); `desde` itself
// when none can. The port is not held:
// another program may take it before the caller uses it.

#include "medios/video_en_directo.h"

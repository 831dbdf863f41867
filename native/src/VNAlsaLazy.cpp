// The ALSA sequencer calls of the JUCE MIDI backend, bound to libasound at
// their first use instead of when the library loads.
//
// Most programs that load the library never open a MIDI port: the loopback
// backend, the WAV normaliser, the LZO tools. Loading libasound up front
// costs each of them about 0.7 ms and 300 KiB. Each function below looks up
// its namesake (at the version the linker would have bound) once, on first
// call; when libasound cannot be loaded the call fails the way ALSA reports a
// failure (a negative error code), and the JUCE backend sees no MIDI devices.
#include <alsa/asoundlib.h>

#include <cerrno>

#include "VNLateBinding.h"

namespace {
VN_LATE_LIBRARY(alsa, "libasound.so.2")
}  // namespace

// Every call here is of ALSA's first interface version.
#define VN_ALSA_CALL(type, failure, name, params, args) VN_LATE_CALL(alsa, "ALSA_0.9", type, failure, name, params, args)
#define VN_ALSA_VOID(name, params, args) VN_LATE_VOID(alsa, "ALSA_0.9", name, params, args)

// MIDI event coding.
VN_ALSA_CALL(long, -ENOSYS, snd_midi_event_decode,
             (snd_midi_event_t * dev, unsigned char* buf, long count, const snd_seq_event_t* ev), (dev, buf, count, ev))
VN_ALSA_CALL(long, -ENOSYS, snd_midi_event_encode,
             (snd_midi_event_t * dev, const unsigned char* buf, long count, snd_seq_event_t* ev), (dev, buf, count, ev))
VN_ALSA_VOID(snd_midi_event_free, (snd_midi_event_t * dev), (dev))
VN_ALSA_CALL(int, -ENOSYS, snd_midi_event_new, (size_t bufsize, snd_midi_event_t** rdev), (bufsize, rdev))
VN_ALSA_VOID(snd_midi_event_reset_decode, (snd_midi_event_t * dev), (dev))
VN_ALSA_VOID(snd_midi_event_reset_encode, (snd_midi_event_t * dev), (dev))

// Error reporting: the library installs a quiet handler before its first
// sequencer call.
VN_ALSA_CALL(int, -ENOSYS, snd_lib_error_set_handler, (snd_lib_error_handler_t handler), (handler))
VN_ALSA_CALL(const char*, "ALSA is not installed", snd_strerror, (int errnum), (errnum))

// The sequencer client and its ports.
VN_ALSA_CALL(int, -ENOSYS, snd_seq_open, (snd_seq_t * *handle, const char* name, int streams, int mode),
             (handle, name, streams, mode))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_close, (snd_seq_t * handle), (handle))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_client_id, (snd_seq_t * handle), (handle))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_set_client_name, (snd_seq_t * handle, const char* name), (handle, name))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_nonblock, (snd_seq_t * handle, int nonblock), (handle, nonblock))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_create_simple_port,
             (snd_seq_t * handle, const char* name, unsigned int caps, unsigned int type), (handle, name, caps, type))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_delete_simple_port, (snd_seq_t * handle, int port), (handle, port))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_connect_from, (snd_seq_t * handle, int myport, int src_client, int src_port),
             (handle, myport, src_client, src_port))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_connect_to, (snd_seq_t * handle, int myport, int dest_client, int dest_port),
             (handle, myport, dest_client, dest_port))

// Events in and out.
VN_ALSA_CALL(int, -ENOSYS, snd_seq_event_input, (snd_seq_t * handle, snd_seq_event_t** ev), (handle, ev))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_event_input_pending, (snd_seq_t * handle, int fetch_sequencer),
             (handle, fetch_sequencer))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_event_output_direct, (snd_seq_t * handle, snd_seq_event_t* ev), (handle, ev))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_free_event, (snd_seq_event_t * ev), (ev))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_poll_descriptors,
             (snd_seq_t * handle, struct pollfd* pfds, unsigned int space, short events), (handle, pfds, space, events))
VN_ALSA_CALL(int, -ENOSYS, snd_seq_poll_descriptors_count, (snd_seq_t * handle, short events), (handle, events))

// Walking the clients and ports. The sizes are asked only after a client
// opened, so libasound is there when they are.
VN_ALSA_CALL(size_t, 0, snd_seq_system_info_sizeof, (void), ())
VN_ALSA_CALL(int, -ENOSYS, snd_seq_system_info, (snd_seq_t * handle, snd_seq_system_info_t* info), (handle, info))
VN_ALSA_CALL(int, 0, snd_seq_system_info_get_cur_clients, (const snd_seq_system_info_t* info), (info))
VN_ALSA_CALL(size_t, 0, snd_seq_client_info_sizeof, (void), ())
VN_ALSA_CALL(int, -ENOSYS, snd_seq_query_next_client, (snd_seq_t * handle, snd_seq_client_info_t* info),
             (handle, info))
VN_ALSA_CALL(int, -1, snd_seq_client_info_get_client, (const snd_seq_client_info_t* info), (info))
VN_ALSA_CALL(int, 0, snd_seq_client_info_get_num_ports, (const snd_seq_client_info_t* info), (info))
VN_ALSA_CALL(size_t, 0, snd_seq_port_info_sizeof, (void), ())
VN_ALSA_CALL(int, -ENOSYS, snd_seq_query_next_port, (snd_seq_t * handle, snd_seq_port_info_t* info), (handle, info))
VN_ALSA_CALL(unsigned int, 0u, snd_seq_port_info_get_capability, (const snd_seq_port_info_t* info), (info))
VN_ALSA_CALL(const char*, "", snd_seq_port_info_get_name, (const snd_seq_port_info_t* info), (info))
VN_ALSA_CALL(int, -1, snd_seq_port_info_get_port, (const snd_seq_port_info_t* info), (info))
VN_ALSA_VOID(snd_seq_port_info_set_client, (snd_seq_port_info_t * info, int client), (info, client))
VN_ALSA_VOID(snd_seq_port_info_set_port, (snd_seq_port_info_t * info, int port), (info, port))

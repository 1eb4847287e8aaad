// SPDX-License-Identifier: MIT
// spandsp's ADSI receiver on a recording, for the decoder sweep: prints one
// line per caller-ID message it delivers (number, tab, name). spandsp works
// at 8 kHz only; the sweep's recordings are made at that rate.
//
//   spandsp_adsi_rx bell202|v23|dtmf FILE
#include <sndfile.h>
#include <spandsp.h>

#include <stdio.h>
#include <string.h>

static int standard;
static adsi_rx_state_t* receiver; // the callback walks the fields with it

static void put_message(void* user, const uint8_t* msg, int len)
{
    (void)user;
    adsi_rx_state_t* s = receiver;
    char number[64] = "", name[64] = "";
    if (standard == ADSI_STANDARD_CLIP_DTMF) {
        // The digits as sent, start and end codes and all.
        int n = 0;
        for (int i = 0; i < len && n < 63; ++i)
            if (msg[i] >= '0' && msg[i] <= '9')
                number[n++] = (char)msg[i];
        number[n] = 0;
    } else {
        uint8_t type;
        const uint8_t* body;
        int field_len;
        int pos = 0;
        while ((pos = adsi_next_field(s, msg, len, pos, &type, &body, &field_len)) > 0) {
            if (field_len <= 0 || !body)
                continue;
            if (type == MCLASS_CALLER_NUMBER || (type == MCLASS_ABSENCE1 && !number[0]))
                snprintf(number, sizeof number, "%.*s", field_len, body);
            else if (type == MCLASS_CALLER_NAME)
                snprintf(name, sizeof name, "%.*s", field_len, body);
        }
    }
    if (number[0])
        printf("%s\t%s\n", number, name);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: spandsp_adsi_rx bell202|v23|dtmf FILE\n");
        return 2;
    }
    standard = strcmp(argv[1], "bell202") == 0 ? ADSI_STANDARD_CLASS
               : strcmp(argv[1], "v23") == 0   ? ADSI_STANDARD_CLIP
                                               : ADSI_STANDARD_CLIP_DTMF;
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(argv[2], SFM_READ, &info);
    if (!f || info.channels != 1 || info.samplerate != 8000) {
        fprintf(stderr, "spandsp_adsi_rx: %s: need a mono 8 kHz file\n", argv[2]);
        return 1;
    }
    adsi_rx_state_t* rx = adsi_rx_init(NULL, standard, put_message, NULL);
    receiver = rx;
    int16_t buf[160];
    sf_count_t n;
    while ((n = sf_read_short(f, buf, 160)) > 0)
        adsi_rx(rx, buf, (int)n);
    sf_close(f);
    adsi_rx_free(rx);
    return 0;
}

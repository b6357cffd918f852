/* A LIN application built against the installed library: registers, counts the hardware
 * channels the manager offers, unregisters. Exit 0 when it saw at least one channel. */
#include <vornapi/VornApi.h>

#include <stdio.h>

int main(void) {
    TClientHandle client = 0;
    THwHandle handles[256];
    int32_t count = 0;
    TLinError result = LIN_RegisterClient("installed-library check", 0, &client);
    if (result != LinErrOk) {
        fprintf(stderr, "lin-app: LIN_RegisterClient failed: %u\n", (unsigned)result);
        return 1;
    }
    result = LIN_GetAvailableHardware(handles, sizeof handles, &count);
    LIN_RemoveClient(client);
    if (result != LinErrOk || count <= 0) {
        fprintf(stderr, "lin-app: no hardware (result %u, count %d)\n", (unsigned)result,
                (int)count);
        return 1;
    }
    printf("lin-app: client %u saw %d hardware channels\n", (unsigned)client, (int)count);
    return 0;
}

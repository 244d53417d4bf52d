/* drag.cpp - starting a drag and accepting a drop.
 *
 * The frame window procedure hands these functions the drag messages and
 * the container's drag notifications of both frames. Until tables can be
 * dragged, a frame answers as one that takes part in no drag: it starts
 * none, refuses every drop and answers every drag message with 0.
 */
#include "vesprina.h"

MRESULT dragMessage(HWND hwndFrame, ULONG msg, MPARAM mp1)
{
    (void)hwndFrame;
    (void)msg;
    (void)mp1;
    return 0;
}

MRESULT dragOver(HWND hwndFrame, PCNRDRAGINFO pcdi)
{
    (void)hwndFrame;
    (void)pcdi;
    return MRFROM2SHORT(DOR_NEVERDROP, 0);
}

void dragDrop(HWND hwndFrame, PCNRDRAGINFO pcdi)
{
    (void)hwndFrame;
    (void)pcdi;
}

void dragInit(HWND hwndFrame, PCNRDRAGINIT pcdi)
{
    (void)hwndFrame;
    (void)pcdi;
}

/* testdrop.cpp - a stand-in for the drop, in the test build of the program
 * only.
 *
 * Until tables can be dragged, the viewer's tests need records in the
 * 'Drop' container as a finished render leaves them. In this build a
 * double-click on a 'Drag' record makes one: the table is written with
 * dbRenderToFile into the first free TEMP.n of the start-up directory, and
 * a record with ATTR_OPENABLE, the table's name and the file's name is
 * added to the 'Drop' container, whose title changes as after a render.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "vesprina.h"

void TestDrop(HWND hwndDropCnr, PCNRREC pDragRec, HPOINTER hptrIcon) {
  static CHAR szTitle[] = "Open a table by double-clicking on it!";
  CHAR szFile[CCHPATH];
  RECORDINSERT recins;
  CNRINFO cnrInfo;
  PCNRREC pCnrRec;
  int n;

  for (n = 0; n < 1000; n++) {
    snprintf(szFile, sizeof szFile, "%.*sTEMP.%d", (int)(sizeof szFile - 10),
             szCurrentPath, n);
    if (access(szFile, F_OK) != 0)
      break;
  }
  if (n == 1000 || !dbRenderToFile(pDragRec->szTableName, szFile))
    return;

  pCnrRec = (PCNRREC)WinSendMsg(
      hwndDropCnr, CM_ALLOCRECORD,
      MPFROMLONG(sizeof(CNRREC) - sizeof(MINIRECORDCORE)), MPFROMSHORT(1));
  if (!pCnrRec)
    return;
  pCnrRec->flAttr = ATTR_OPENABLE;
  snprintf(pCnrRec->szTableName, sizeof pCnrRec->szTableName, "%s",
           pDragRec->szTableName);
  snprintf(pCnrRec->szRenderedFileName, sizeof pCnrRec->szRenderedFileName,
           "%s", szFile);
  pCnrRec->mrc.pszIcon = pCnrRec->szTableName;
  pCnrRec->mrc.hptrIcon = hptrIcon;

  memset(&recins, 0, sizeof recins);
  recins.cb = sizeof recins;
  recins.pRecordOrder = (PRECORDCORE)CMA_END;
  recins.zOrder = CMA_TOP;
  recins.cRecordsInsert = 1;
  recins.fInvalidateRecord = TRUE;
  WinSendMsg(hwndDropCnr, CM_INSERTRECORD, MPFROMP(pCnrRec), MPFROMP(&recins));

  memset(&cnrInfo, 0, sizeof cnrInfo);
  cnrInfo.cb = sizeof cnrInfo;
  cnrInfo.pszCnrTitle = szTitle;
  WinSendMsg(hwndDropCnr, CM_SETCNRINFO, MPFROMP(&cnrInfo),
             MPFROMLONG(CMA_CNRTITLE));
}

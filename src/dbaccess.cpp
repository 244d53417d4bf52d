/* dbaccess.cpp - the table database.
 *
 * Lists the tables of every database file dbase_?.db of the current
 * directory under their full names (dbase_1:Customers), and writes the
 * rows of one table, named by its full name, into a file.
 *
 * Both read the files by the same rules: text lines in pieces of at most
 * CCHPATH - 1 characters, a piece that contains TABLEKEY=> is a key line,
 * the key whose name contains end_of_database closes the file.
 */
#include <stdlib.h>
#include <string.h>

#include "vesprina.h"

#define CCHTABLEKEY (sizeof(DB_TABLEKEY) - 1)

/* Stream buffers of dbRenderToFile: a table is copied in large blocks
 * rather than in the runtime's default ones. */
#define CBRENDERBUF (256 * 1024)

/* ---- Enumeration -------------------------------------------------------- */

/* Takes the part of a found file's name before its first '.' as the first
 * part of the full names of its tables. */
static void dbSetFileName(PENUMSTRUCT pEnum, PCSZ pszFound)
{
    size_t cch = strcspn(pszFound, ".");

    if (cch > sizeof(pEnum->szFileName) - 1)
        cch = sizeof(pEnum->szFileName) - 1;
    memcpy(pEnum->szFileName, pszFound, cch);
    pEnum->szFileName[cch] = '\0';
}

/* Appends pszText to the string in pszDest, a buffer of cbDest bytes, as
 * far as it fits. */
static void dbAppend(PSZ pszDest, size_t cbDest, PCSZ pszText)
{
    size_t cchDest = strlen(pszDest);
    size_t cch = strlen(pszText);

    if (cch > cbDest - 1 - cchDest)
        cch = cbDest - 1 - cchDest;
    memcpy(pszDest + cchDest, pszText, cch);
    pszDest[cchDest + cch] = '\0';
}

/* The enumeration is finished: its file is closed, and every later call
 * of dbGetNextTable returns FALSE at once. */
static void dbFinish(PENUMSTRUCT pEnum)
{
    if (pEnum->stream) {
        fclose(pEnum->stream);
        pEnum->stream = NULL;
    }
}

/* At the end key of the current file: goes on with the next database file.
 * FALSE when there is none (the enumeration is complete), the search fails
 * (reported) or the next file cannot be opened (not reported). */
static BOOL dbNextFile(PENUMSTRUCT pEnum)
{
    FILEFINDBUF3 findbuf;
    ULONG        cFound = 1;
    APIRET       rc;

    rc = DosFindNext(pEnum->hdir, &findbuf, sizeof(findbuf), &cFound);
    if (rc != NO_ERROR) {
        if (rc != ERROR_NO_MORE_FILES)
            Msg("DosFindNext RC(%u)", rc);
        dbFinish(pEnum);
        return FALSE;
    }

    dbFinish(pEnum);
    pEnum->stream = fopen(findbuf.achName, "r");
    if (!pEnum->stream)
        return FALSE;
    dbSetFileName(pEnum, findbuf.achName);
    return TRUE;
}

HENUMTABLES dbBeginEnumTables(void)
{
    PENUMSTRUCT  pEnum;
    FILEFINDBUF3 findbuf;
    ULONG        cFound = 1;

    pEnum = (PENUMSTRUCT)malloc(sizeof(ENUMSTRUCT));
    if (!pEnum) {
        Msg("Out of memory in dbBeginEnumTables!");
        return NULL;
    }
    memset(pEnum, 0, sizeof(ENUMSTRUCT));

    pEnum->hdir = HDIR_SYSTEM;
    if (DosFindFirst(DB_FILEPATTERN, &pEnum->hdir, FILE_NORMAL, &findbuf, sizeof(findbuf),
                     &cFound, FIL_STANDARD) != NO_ERROR) {
        free(pEnum);
        return NULL;
    }

    pEnum->stream = fopen(findbuf.achName, "r");
    if (!pEnum->stream) {
        DosFindClose(pEnum->hdir);
        free(pEnum);
        return NULL;
    }
    dbSetFileName(pEnum, findbuf.achName);
    return pEnum;
}

BOOL dbGetNextTable(HENUMTABLES henum, PSZ pszTableName, long cbTableName)
{
    CHAR   szLine[CCHPATH];
    CHAR   szFullName[CCHPATH];
    PSZ    pszName;
    size_t cch;

    if (!pszTableName || cbTableName < 1)
        return FALSE;
    memset(pszTableName, 0, (size_t)cbTableName);
    if (!henum || !henum->stream)
        return FALSE;

    /* The lines are read into a buffer of our own, so that a small
     * pszTableName changes only how much of the name is delivered, not
     * which lines are key lines. */
    for (;;) {
        if (!fgets(szLine, sizeof(szLine), henum->stream)) {
            /* Also when the last line has no line end: the end key is
             * missing either way. */
            if (feof(henum->stream))
                Msg("No end_of_database statement in database file!\n");
            else
                Msg("fgets got a bad return code in dbGetNextTable!\n");
            dbFinish(henum);
            return FALSE;
        }

        if (!strstr(szLine, DB_TABLEKEY))
            continue;

        pszName = szLine + CCHTABLEKEY;
        if (strstr(pszName, DB_ENDKEY)) {
            if (!dbNextFile(henum))
                return FALSE;
            continue;
        }

        szFullName[0] = '\0';
        dbAppend(szFullName, sizeof(szFullName), henum->szFileName);
        dbAppend(szFullName, sizeof(szFullName), ":");
        dbAppend(szFullName, sizeof(szFullName), pszName);
        cch = strlen(szFullName);
        if (cch > 0 && szFullName[cch - 1] == '\n')
            szFullName[--cch] = '\0';
        if (cch > (size_t)cbTableName - 1)
            cch = (size_t)cbTableName - 1;
        memcpy(pszTableName, szFullName, cch);
        pszTableName[cch] = '\0';
        return TRUE;
    }
}

void dbEndEnumTables(HENUMTABLES henum)
{
    if (!henum)
        return;
    if (henum->stream)
        fclose(henum->stream);
    if (henum->hdir)
        DosFindClose(henum->hdir);
    free(henum);
}

/* ---- Rendering ------------------------------------------------------------ */

/* Gives a stream a large buffer when one can be had; the runtime's own
 * serves otherwise. */
static PCHAR dbBigBuffer(FILE *stream)
{
    PCHAR pBuf = (PCHAR)malloc(CBRENDERBUF);

    if (pBuf && setvbuf(stream, pBuf, _IOFBF, CBRENDERBUF) != 0) {
        free(pBuf);
        pBuf = NULL;
    }
    return pBuf;
}

/* Copies the rows after the table's key line from fpIn into pszFileName,
 * up to the next key line. */
static BOOL dbCopyTable(FILE *fpIn, PCSZ pszFileName)
{
    CHAR  szLine[CCHPATH];
    FILE *fpOut;
    PCHAR pOutBuf;
    BOOL  fResult = FALSE;
    BOOL  fReported = FALSE;

    fpOut = fopen(pszFileName, "w");
    if (!fpOut) {
        Msg("Could not open output file %s", pszFileName);
        return FALSE;
    }
    pOutBuf = dbBigBuffer(fpOut);

    for (;;) {
        if (!fgets(szLine, sizeof(szLine), fpIn)) {
            if (feof(fpIn))
                Msg("No end_of_database statement in database file!\n");
            else
                Msg("fgets got a bad return code indbRenderToFile!\n");
            fReported = TRUE;
            break;
        }
        if (strstr(szLine, DB_TABLEKEY)) {
            fResult = TRUE;
            break;
        }
        if (fputs(szLine, fpOut) == EOF) {
            Msg("Out of disk space!");
            fReported = TRUE;
            break;
        }
    }

    /* Rows still in the buffer are written here; if that fails the table
     * did not arrive, whatever the loop found. */
    if (fclose(fpOut) == EOF && !fReported) {
        Msg("Out of disk space!");
        fResult = FALSE;
    }
    free(pOutBuf);
    return fResult;
}

BOOL dbRenderToFile(PCSZ pszTableName, PCSZ pszFileName)
{
    CHAR   szWork[CCHPATH]; /* database file name, '\0', table name */
    CHAR   szLine[CCHPATH];
    PSZ    pszTable;
    PCSZ   pszColon;
    size_t cchFile;
    size_t cchName;
    FILE  *fpIn;
    PCHAR  pInBuf;
    BOOL   fResult = FALSE;

    if (!pszTableName || !pszFileName)
        return FALSE;

    /* dbase_1:Customers becomes dbase_1.db and Customers. A name must have
     * its colon, and room for the extension in the work buffer. */
    cchName = strlen(pszTableName);
    pszColon = strchr(pszTableName, ':');
    if (!pszColon || cchName > sizeof(szWork) - 6) {
        Msg("Invalid table name %s in dbRenderToFile!", pszTableName);
        return FALSE;
    }
    cchFile = (size_t)(pszColon - pszTableName);
    memcpy(szWork, pszTableName, cchFile);
    strcpy(szWork + cchFile, ".db");
    pszTable = szWork + cchFile + 4;
    strcpy(pszTable, pszColon + 1);

    fpIn = fopen(szWork, "r");
    if (!fpIn)
        return FALSE;
    pInBuf = dbBigBuffer(fpIn);

    for (;;) {
        if (!fgets(szLine, sizeof(szLine), fpIn)) {
            if (feof(fpIn))
                Msg("No end_of_database statement in database file!\n");
            else
                Msg("fgets got a bad return code in dbRenderToFile!\n");
            break;
        }
        if (!strstr(szLine, DB_TABLEKEY))
            continue;
        if (strstr(szLine, DB_ENDKEY)) {
            Msg("Table %s not found in %s!", pszTable, szWork);
            break;
        }
        if (strstr(szLine, pszTable)) {
            fResult = dbCopyTable(fpIn, pszFileName);
            break;
        }
    }

    fclose(fpIn);
    free(pInBuf);
    return fResult;
}

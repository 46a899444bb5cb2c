/*
 * Holds the state that the program shares through extern declarations.
 */
#include <cstring>

#include "app/answers.h"
#include "app/app.h"
#include "app/record.h"

ANSWERS istr;

char picX[10];
char picYN[10];
char picYND[10];
char picany[10];
char picTit[25];
char picInt[25];
char picSys[25];

KBDSTATUS kbstatus;

DELIVERY delivery;

void fillpics()
{
    std::strcpy(picX, "X,");
    std::strcpy(picYN, "Y,N,");
    std::strcpy(picYND, "Y,N,D,");
    std::strcpy(picany, "");
    // Twelve letters with their commas and the terminator take 25 bytes, which fills picTit
    // exactly.
    std::strcpy(picTit, "A,B,C,D,E,F,H,I,J,L,M,N,");
    std::strcpy(picInt, "A,B,C,D,E,");
    std::strcpy(picSys, "A,B,C,D,E,F,G,H,");
}

/*
 * Holds the one shared table, built on first use.
 */
#include "screenbase/LMScreenMakers.h"

LMScreenMakers& LMScreenMakers::shared() {
    static LMScreenMakers table;
    return table;
}

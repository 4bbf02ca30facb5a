#include "app/shell/corvelle_app.h"

int main(int argc, char **argv)
{
    return corvelle::runApplication(argc, argv);
}

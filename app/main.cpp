#include "app/application.h"

int main(int argc, char **argv)
{
    return corvelle::runApplication(argc, argv);
}

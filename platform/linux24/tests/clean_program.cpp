// The planted program's twin without the EABI call: the console check passes it.
int main(int argc, char**) {
    return argc > 1000 ? 1 : 0;
}

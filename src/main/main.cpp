// The painting program. Until the application object exists this only
// proves that every subsystem links into one executable.
int main()
{
    return 0;
}
